/*
 * Finds and loads the builds, calls their entry points and compares what comes back with what a
 * test expects. run_probe and call_name look up a signature and an address and pass them to
 * call_entry, which validates the arguments, goes through call_native and checks the calling
 * convention before filling an Answer. Only run_probe then compares that Answer with an expected
 * value. Loaded modules stay cached for the life of the process, so driver state carries over from
 * one call to the next.
 */
#include "tests/win32/host_support.h"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

#include "exports/export_table_rows.h"

namespace orphy::host_test {

std::string environment_text(const char* name) {
  const char* value = std::getenv(name);
  // std::getenv returns null for an unset variable, which must not reach the std::string
  // constructor. Callers cannot tell unset from empty.
  return value ? value : "";
}

std::string windows_path(const std::string& path) {
  // Testing for emptiness first keeps path[0] meaningful; only paths that start with a slash are
  // converted.
  if (path.empty() || path[0] != '/') return path;
  std::string converted = "Z:" + path;
  for (char& c : converted) {
    if (c == '/') c = '\\';
  }
  return converted;
}

std::string program_folder() {
  char path[MAX_PATH];
  // A null module asks for the path of the running program. The returned length excludes the
  // terminator, so the string is built from exactly that many characters.
  const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string folder(path, length);
  return folder.substr(0, folder.find_last_of("\\/"));
}

// The builds are .exe files lying beside the test program, for example sondrel_orphy3.exe for port
// 3, loaded as if they were libraries.
HMODULE build_module(int port) {
  static std::map<int, HMODULE> loaded;
  if (const auto found = loaded.find(port); found != loaded.end()) return found->second;
  const std::string path = program_folder() + "\\sondrel_orphy" + std::to_string(port) + ".exe";
  const HMODULE module = LoadLibraryA(path.c_str());
  // A failed load is stored too, so a later request for that port returns null at once without
  // another attempt. That is why the lookup above tests for presence in the map and not for a
  // non-null handle.
  loaded[port] = module;
  return module;
}

Expected answers_integer(std::int32_t value) { return {ResultKind::integer, value, 0.0, {}}; }
Expected answers_real(double value) { return {ResultKind::real, 0, value, {}}; }
Expected answers_text(std::string value) { return {ResultKind::text, 0, 0.0, std::move(value)}; }
// Uses the same field as answers_real; the kind decides whether check_answer compares the returned
// real itself or the one behind the returned pointer.
Expected points_at(double value) { return {ResultKind::pointer_to_real, 0, value, {}}; }

Answer call_entry(const void* address, const Signature& signature, const std::vector<Argument>& arguments,
                  std::uint16_t control_word) {
  Answer answer;
  if (address == nullptr) {
    ADD_FAILURE() << "no address for " << signature.name;
    return answer;
  }
  // Count and kinds are checked before the call because a mismatch would put the wrong words in
  // registers or on the stack of native code. Each early return gives a default Answer, whose null
  // text and pointer make later assertions fail instead of being followed.
  if (arguments.size() != signature.parameters.size()) {
    ADD_FAILURE() << signature.name << " takes " << signature.parameters.size() << " arguments";
    return answer;
  }
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    if (arguments[i].kind != signature.parameters[i]) {
      ADD_FAILURE() << signature.name << ": argument " << i << " of the wrong kind";
      return answer;
    }
  }
  // Only a real result leaves a value on the x87 stack, so this decides whether the thunk pops one
  // and whether the depth on return must be 1 or 0.
  const bool real_result = signature.result == ResultKind::real;
  const CallRecord r = call_native(address, signature.convention, arguments, control_word, real_result);
  answer.record = r;

  EXPECT_EQ(r.stack_bytes_removed, signature.bytes_removed) << "stack bytes removed";
  EXPECT_TRUE(r.callee_saved_kept) << "EBX, ESI, EDI or EBP changed";
  EXPECT_EQ(r.control_word_after, r.control_word_before) << "caller's control word changed";
  EXPECT_EQ(r.exception_flags_after, 0) << "exception flags left raised";
  EXPECT_EQ(r.x87_depth_after_return, real_result ? 1 : 0) << "x87 registers in use on return";
  EXPECT_EQ(r.x87_depth_after_pop, 0) << "x87 registers in use once the caller popped";

  // EAX is stored in all three views whatever the signature says; only the view matching its
  // result kind means anything. The casts rely on pointers being 32 bits wide.
  answer.integer = static_cast<std::int32_t>(r.eax);
  answer.text = reinterpret_cast<const char*>(static_cast<std::uintptr_t>(r.eax));
  answer.pointer = reinterpret_cast<const double*>(static_cast<std::uintptr_t>(r.eax));
  if (real_result) {
    answer.real = static_cast<double>(r.popped);
    // The popped value has x87 extended precision. Narrowing it to double and comparing it with
    // the original shows any extra bits; not-a-number is left out because it never equals itself.
    if (!std::isnan(r.popped)) {
      EXPECT_EQ(r.popped, static_cast<long double>(answer.real)) << "real result wider than a double";
    }
  }
  return answer;
}

namespace {

// Reals are compared exactly, without tolerance. A failed assertion leaves only this helper, so
// run_probe goes on to the next call.
void check_answer(const Answer& answer, const Expected& expected) {
  switch (expected.kind) {
    case ResultKind::integer:
      EXPECT_EQ(answer.integer, expected.integer);
      break;
    case ResultKind::real:
      EXPECT_EQ(answer.real, expected.real);
      break;
    case ResultKind::text:
      ASSERT_NE(answer.text, nullptr);
      EXPECT_EQ(std::string(answer.text), expected.text);
      break;
    case ResultKind::pointer_to_real:
      ASSERT_NE(answer.pointer, nullptr);
      EXPECT_EQ(*answer.pointer, expected.real);
      break;
  }
}

}  // namespace

Answer call_name(HMODULE module, const char* name, const std::vector<Argument>& arguments) {
  const Signature* signature = signature_of(name);
  if (signature == nullptr) {
    ADD_FAILURE() << "no signature for " << name;
    return {};
  }
  return call_entry(reinterpret_cast<const void*>(GetProcAddress(module, name)), *signature, arguments,
                    host_word_msvc);
}

void run_probe(HMODULE module, const Probe& probe) {
  const Signature* signature = signature_of(probe.name);
  ASSERT_NE(signature, nullptr) << probe.name;
  // An expectation built with the wrong helper, such as answers_real for an entry point returning
  // a pointer, stops here before anything is called.
  ASSERT_EQ(signature->result, probe.expected.kind) << probe.name;
  {
    SCOPED_TRACE(std::string("by name ") + probe.name);
    const auto address = reinterpret_cast<const void*>(GetProcAddress(module, probe.name));
    check_answer(call_entry(address, *signature, probe.arguments, host_word_msvc), probe.expected);
  }
  bool has_ordinal = false;
  for (const auto& row : export_table::rows) {
    // The names are compared by content, since the probe and the table hold separate pointers. The
    // loop does not stop at a match, because a name can have several ordinals.
    if (std::string_view(row.name) != probe.name) continue;
    has_ordinal = true;
    SCOPED_TRACE(std::string("by ordinal ") + std::to_string(row.ordinal) + " (" + probe.name + ")");
    const auto address = reinterpret_cast<const void*>(
        GetProcAddress(module, reinterpret_cast<LPCSTR>(static_cast<std::uintptr_t>(row.ordinal))));
    // Calls by ordinal run with host_word_delphi, so invalid operations, division by zero and
    // overflow are unmasked, and an entry point that relies on the caller masking them shows up.
    check_answer(call_entry(address, *signature, probe.arguments, host_word_delphi), probe.expected);
  }
  // Without this, a name absent from the table would pass on its call by name alone.
  EXPECT_TRUE(has_ordinal) << probe.name << " is in no row of the export table";
}

std::string BoxTranscript::take_new() {
  // The file is read afresh and whole on each call. Binary mode keeps the bytes as they were
  // written, and a file that cannot be opened reads as empty.
  std::ifstream file(path_, std::ios::binary);
  const std::string all((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // A file shorter than what was already seen yields nothing and leaves the position as it is.
  // Otherwise only the tail is returned: with 8 bytes seen and 14 present, the last 6.
  if (all.size() < seen_) return {};
  std::string fresh = all.substr(seen_);
  seen_ = all.size();
  return fresh;
}

}  // namespace orphy::host_test
