// A host reaches the export table by loading the program as a module. The
// loader then maps it at its preferred base but neither runs its start-up nor
// fills its import address table, so the first entry point called fills the
// table itself, the way the loader would have.
//
// Until that is done no import may be called: this file calls nothing but
// the two kernel32 functions it finds by hand, and is built without builtins
// (a loop turned into a memcpy call would go through the empty table).
#include <windows.h>

#include <cstdint>

#include "exports/module_preparation.h"

static_assert(sizeof(void*) == 4, "the loader structures below are those of i386");

extern "C" IMAGE_DOS_HEADER __ImageBase;

namespace orphy {
namespace {

constinit bool imports_checked = false;

// The parts of the process's loader records that are needed, i386 layout.
struct CountedWideText {
  std::uint16_t length_in_bytes;
  std::uint16_t capacity_in_bytes;
  const wchar_t* text;
};

struct LoadedModule {
  LoadedModule* next_in_load_order;
  LoadedModule* previous_in_load_order;
  void* memory_order_links[2];
  void* initialization_order_links[2];
  void* base;
  void* entry;
  std::uint32_t image_size;
  CountedWideText full_name;
  CountedWideText base_name;
};

constexpr std::uint32_t peb_loader_data_offset = 0x0C;
constexpr std::uint32_t loader_load_order_list_offset = 0x0C;

using LoadLibraryAFunction = HMODULE(WINAPI*)(LPCSTR);
using GetProcAddressFunction = FARPROC(WINAPI*)(HMODULE, LPCSTR);
using VirtualProtectFunction = BOOL(WINAPI*)(LPVOID, SIZE_T, DWORD, PDWORD);

template <typename T>
T* at(const void* base, std::uint32_t rva) {
  return reinterpret_cast<T*>(reinterpret_cast<std::uintptr_t>(base) + rva);
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool same_text(const char* a, const char* b) {
  while (*a != '\0' && *a == *b) {
    ++a;
    ++b;
  }
  return *a == *b;
}

// wanted: lower-case ASCII, counted.
bool same_module_name(const CountedWideText& name, const char* wanted, std::uint32_t wanted_length) {
  if (name.text == nullptr || name.length_in_bytes / 2 != wanted_length) return false;
  for (std::uint32_t i = 0; i < wanted_length; ++i) {
    const wchar_t c = name.text[i];
    if (c > 0x7F || lower(static_cast<char>(c)) != wanted[i]) return false;
  }
  return true;
}

const IMAGE_NT_HEADERS32* nt_headers(const void* module) {
  return at<const IMAGE_NT_HEADERS32>(module, static_cast<const IMAGE_DOS_HEADER*>(module)->e_lfanew);
}

// A module already in the process, found in the loader's list of the process.
const void* find_loaded_module(const char* lowercase_name, std::uint32_t length) {
  const char* peb;
  __asm__("movl %%fs:0x30, %0" : "=r"(peb));
  const char* loader_data = *reinterpret_cast<const char* const*>(peb + peb_loader_data_offset);
  const auto* head = reinterpret_cast<const LoadedModule*>(loader_data + loader_load_order_list_offset);
  for (const LoadedModule* entry = head->next_in_load_order; entry != head; entry = entry->next_in_load_order) {
    if (same_module_name(entry->base_name, lowercase_name, length)) return entry->base;
  }
  return nullptr;
}

// A function exported by name from a loaded module, following forwarders
// ("KERNELBASE.LoadLibraryA") to modules that are loaded already.
const void* find_export(const void* module, const char* name, int forwards_left) {
  if (module == nullptr) return nullptr;
  const IMAGE_DATA_DIRECTORY& entry = nt_headers(module)->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
  if (entry.Size == 0) return nullptr;
  const auto* directory = at<const IMAGE_EXPORT_DIRECTORY>(module, entry.VirtualAddress);
  const auto* names = at<const std::uint32_t>(module, directory->AddressOfNames);
  const auto* name_ordinals = at<const std::uint16_t>(module, directory->AddressOfNameOrdinals);
  const auto* functions = at<const std::uint32_t>(module, directory->AddressOfFunctions);
  for (std::uint32_t i = 0; i < directory->NumberOfNames; ++i) {
    if (!same_text(at<const char>(module, names[i]), name)) continue;
    const std::uint32_t rva = functions[name_ordinals[i]];
    if (rva < entry.VirtualAddress || rva >= entry.VirtualAddress + entry.Size) return at<const void>(module, rva);
    if (forwards_left == 0) return nullptr;
    // A forwarder: "MODULE.Function".
    const char* forward = at<const char>(module, rva);
    char module_name[64];
    std::uint32_t length = 0;
    while (forward[length] != '.' && forward[length] != '\0' && length + 5 < sizeof module_name) {
      module_name[length] = lower(forward[length]);
      ++length;
    }
    if (forward[length] != '.') return nullptr;
    const char* function_name = forward + length + 1;
    static constexpr char suffix[] = ".dll";
    for (std::uint32_t k = 0; k < 4; ++k) module_name[length + k] = suffix[k];
    return find_export(find_loaded_module(module_name, length + 4), function_name, forwards_left - 1);
  }
  return nullptr;
}

// The loader leaves a filled table differing from the lookup table; an
// unfilled one still holds the same name references.
bool imports_unfilled(const void* module, const IMAGE_IMPORT_DESCRIPTOR* descriptor) {
  for (; descriptor->Name != 0; ++descriptor) {
    if (descriptor->OriginalFirstThunk == 0 || descriptor->FirstThunk == 0) continue;
    const auto* lookup = at<const IMAGE_THUNK_DATA32>(module, descriptor->OriginalFirstThunk);
    const auto* slots = at<const IMAGE_THUNK_DATA32>(module, descriptor->FirstThunk);
    if (lookup->u1.AddressOfData == 0) continue;
    return slots->u1.Function == lookup->u1.AddressOfData;
  }
  return false;
}

void fill_imports(const void* module, const IMAGE_IMPORT_DESCRIPTOR* descriptor, LoadLibraryAFunction load_library,
                  GetProcAddressFunction get_proc_address, VirtualProtectFunction virtual_protect) {
  for (; descriptor->Name != 0; ++descriptor) {
    const HMODULE library = load_library(at<const char>(module, descriptor->Name));
    if (library == nullptr) continue;
    auto* slots = at<IMAGE_THUNK_DATA32>(module, descriptor->FirstThunk);
    const auto* lookup = at<const IMAGE_THUNK_DATA32>(
        module, descriptor->OriginalFirstThunk != 0 ? descriptor->OriginalFirstThunk : descriptor->FirstThunk);
    std::uint32_t count = 0;
    while (lookup[count].u1.AddressOfData != 0) ++count;
    // The table may lie in a read-only section.
    DWORD previous_protection = 0;
    const bool unprotected = virtual_protect != nullptr &&
                             virtual_protect(slots, count * sizeof *slots, PAGE_READWRITE, &previous_protection);
    for (std::uint32_t i = 0; i < count; ++i) {
      const DWORD reference = lookup[i].u1.AddressOfData;
      const FARPROC function =
          IMAGE_SNAP_BY_ORDINAL32(reference)
              ? get_proc_address(library, reinterpret_cast<LPCSTR>(static_cast<std::uintptr_t>(IMAGE_ORDINAL32(reference))))
              : get_proc_address(library, reinterpret_cast<LPCSTR>(at<const IMAGE_IMPORT_BY_NAME>(module, reference)->Name));
      slots[i].u1.Function = static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(function));
    }
    if (unprotected) virtual_protect(slots, count * sizeof *slots, previous_protection, &previous_protection);
  }
}

}  // namespace

void prepare_module_for_host() {
  if (imports_checked) return;
  imports_checked = true;
  const void* module = &__ImageBase;
  const IMAGE_DATA_DIRECTORY& entry = nt_headers(module)->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  if (entry.Size == 0) return;
  const auto* descriptors = at<const IMAGE_IMPORT_DESCRIPTOR>(module, entry.VirtualAddress);
  if (!imports_unfilled(module, descriptors)) return;  // started as a program: the loader did it

  static constexpr char kernel32[] = "kernel32.dll";
  const void* system = find_loaded_module(kernel32, sizeof kernel32 - 1);
  const auto load_library = reinterpret_cast<LoadLibraryAFunction>(find_export(system, "LoadLibraryA", 2));
  const auto get_proc_address = reinterpret_cast<GetProcAddressFunction>(find_export(system, "GetProcAddress", 2));
  const auto virtual_protect = reinterpret_cast<VirtualProtectFunction>(find_export(system, "VirtualProtect", 2));
  if (load_library == nullptr || get_proc_address == nullptr) return;
  fill_imports(module, descriptors, load_library, get_proc_address, virtual_protect);
}

}  // namespace orphy
