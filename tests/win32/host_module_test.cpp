// A host loads each of the five builds as a module, in one process, and
// reaches every export by name and by ordinal. No box is needed here: only
// the entry points that leave the port alone are called.
#include <windows.h>

#include <cstdint>
#include <limits>
#include <map>
#include <set>
#include <string>

#include "exports/export_table_rows.h"
#include "tests/win32/host_support.h"

namespace orphy::host_test {
namespace {

// The tests below take these numbers both as the argument of build_module and as the digit
// expected in the identity texts.
constexpr int ports[] = {1, 2, 3, 4, 5};

std::string titre_of(int port) { return "Orphy GTS, Com" + std::to_string(port) + ":"; }
// Build 1 carries a date of its own and the other four share one, so the text cannot be derived
// from the port number alone.
std::string detail_of(int port) {
  return "DLL pour Orphy GTS en Com" + std::to_string(port) + ":, par Ostrevan, le " +
         (port == 1 ? "20 oct 2004" : "15 janvier 2008");
}

// A module handle is the address at which the image starts, so the headers can be read straight
// from memory: the DOS header holds the offset of the PE header, and that one holds the base. The
// handle must not be null, and the 32-bit header layout fits only 32-bit builds.
std::uintptr_t preferred_base(HMODULE module) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(module);
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(bytes);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS32*>(bytes + dos->e_lfanew);
  return nt->OptionalHeader.ImageBase;
}

TEST(HostModules, EachBuildMapsAtItsPreferredBase) {
  // build_module does not unload anything, so all five modules are mapped at once and their
  // address ranges must not overlap. The set shows that five different files gave five modules,
  // not one handle returned repeatedly.
  std::set<HMODULE> distinct;
  for (const int port : ports) {
    SCOPED_TRACE(port);
    const HMODULE module = build_module(port);
    ASSERT_NE(module, nullptr) << "LoadLibraryA failed, error " << GetLastError();
    // Never relocated when loaded as a module: it must sit where it was linked.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(module), preferred_base(module));
    distinct.insert(module);
  }
  EXPECT_EQ(distinct.size(), std::size(ports));
}

// The export table lists a row per ordinal, and several rows may share a name or a target. Each
// row is resolved both ways, then grouped by target to compare addresses within and across groups.
TEST(HostModules, EveryOrdinalAndNameLeadsToItsEntryPoint) {
  for (const int port : ports) {
    SCOPED_TRACE(port);
    const HMODULE module = build_module(port);
    ASSERT_NE(module, nullptr);
    std::map<std::string, FARPROC> by_target;
    std::set<FARPROC> addresses;
    for (const auto& row : export_table::rows) {
      SCOPED_TRACE(row.name);
      // GetProcAddress takes a pointer whose value fits in the low 16 bits as an ordinal rather
      // than as the address of a name, hence the integer cast to a string pointer.
      const FARPROC by_ordinal =
          GetProcAddress(module, reinterpret_cast<LPCSTR>(static_cast<std::uintptr_t>(row.ordinal)));
      const FARPROC by_name = GetProcAddress(module, row.name);
      ASSERT_NE(by_ordinal, nullptr) << "ordinal " << row.ordinal;
      ASSERT_NE(by_name, nullptr);
      EXPECT_EQ(by_name, by_ordinal) << "a name under two ordinals must lead to one entry point";
      // emplace leaves an existing entry untouched and reports that nothing was inserted, so the
      // first row of a target supplies the address which later rows of the same target must match.
      const auto [at, inserted] = by_target.emplace(row.target, by_ordinal);
      if (!inserted) {
        EXPECT_EQ(at->second, by_ordinal);
      }
      addresses.insert(by_ordinal);
    }
    // One address per distinct entry point: no two names share code.
    EXPECT_EQ(addresses.size(), by_target.size());
    // Absence is checked as well: this name and ordinal 60 must resolve to nothing, which a loop
    // over the table's rows could not show.
    EXPECT_EQ(GetProcAddress(module, "stdrsa"), nullptr);
    EXPECT_EQ(GetProcAddress(module, reinterpret_cast<LPCSTR>(std::uintptr_t{60})), nullptr);
  }
}

TEST(HostModules, IdentityTextsOfEachBuild) {
  for (const int port : ports) {
    SCOPED_TRACE(port);
    const HMODULE module = build_module(port);
    ASSERT_NE(module, nullptr);
    const Answer titre = call_name(module, "titre", {});
    const Answer stdtitre = call_name(module, "stdtitre", {});
    const Answer detail = call_name(module, "detail", {});
    const Answer stddetail = call_name(module, "stddetail", {});
    ASSERT_NE(titre.text, nullptr);
    ASSERT_NE(detail.text, nullptr);
    EXPECT_EQ(std::string(titre.text), titre_of(port));
    EXPECT_EQ(std::string(detail.text), detail_of(port));
    // Both sides are character pointers, so this compares addresses and not contents: two equal
    // copies of the text would fail.
    EXPECT_EQ(stdtitre.text, titre.text) << "titre and stdtitre share one text";
    EXPECT_EQ(stddetail.text, detail.text);
  }
  // The ending is compared with a literal here, independently of detail_of, so a mistake in that
  // helper's special case for build 1 would not go unnoticed. The handle comes from the cache.
  const Answer first = call_name(build_module(1), "detail", {});
  ASSERT_NE(first.text, nullptr);
  EXPECT_TRUE(std::string(first.text).ends_with("le 20 oct 2004"));
}

// The expected values rest on untouched modules: rsa and rsb answer 0 and nea answers empty text
// only while no call in this process has set an output or collected a reply in that build. Adding
// a set or a read ahead of this test changes its results.
TEST(HostModules, QuietEntryPointsAnswerThroughTheirConventions) {
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  // The trailing space lets the rows append the channel digit directly.
  const std::string input = "Entr\xE9"
                            "e binaire ";
  for (const int port : ports) {
    SCOPED_TRACE(port);
    const HMODULE module = build_module(port);
    ASSERT_NE(module, nullptr);
    // A fresh module: nothing set, no reply collected.
    const Probe probes[] = {
        {"titre", {}, answers_text(titre_of(port))},
        {"stdtitre", {}, answers_text(titre_of(port))},
        {"detail", {}, answers_text(detail_of(port))},
        {"stddetail", {}, answers_text(detail_of(port))},
        {"nea", {integer(0)}, answers_text("")},
        {"nea", {integer(9)}, answers_text("")},
        {"stdnea", {integer(1)}, answers_text("")},
        {"nead", {integer(3)}, answers_text("Voie 3 (V)")},
        {"nead", {integer(8)}, answers_text("")},
        {"stdnead", {integer(7)}, answers_text("Voie 7 (V)")},
        {"neadouble", {real(2.5)}, answers_text("Voie 2 (V)")},
        {"stdneadouble", {real(3.5)}, answers_text("Voie 4 (V)")},
        {"nsa", {integer(0)}, answers_text("sortie analogique")},
        {"stdnsa", {integer(0)}, answers_text("sortie analogique")},
        {"stdnsa", {integer(1)}, answers_text("")},
        {"nsad", {integer(0)}, answers_text("sortie 0-->5V")},
        {"stdnsad", {integer(0)}, answers_text("sortie 0-->5V")},
        {"nsadouble", {real(-0.5)}, answers_text("sortie 0-->5V")},
        {"stdnsadouble", {real(nan)}, answers_text("")},
        {"rsa", {integer(0)}, answers_integer(0)},
        {"rsa", {integer(1)}, answers_integer(-777)},
        {"rsad", {integer(0)}, answers_real(0.0)},
        {"rsad", {integer(-1)}, answers_real(-777.0)},
        {"stdrsad", {integer(0)}, answers_real(0.0)},
        {"rsadouble", {real(0.4)}, answers_real(0.0)},
        {"stdrsadouble", {real(1.0)}, answers_real(-777.0)},
        {"neb", {integer(2)}, answers_text(input + "2")},
        {"neb", {integer(8)}, answers_text("")},
        {"stdneb", {integer(0)}, answers_text(input + "0")},
        {"nebdouble", {real(4294967297.0)}, answers_text(input + "1")},
        {"stdnebdouble", {real(5.0)}, answers_text(input + "5")},
        {"nsb", {integer(5)}, answers_text("sortie binaire 5")},
        {"stdnsb", {integer(0)}, answers_text("sortie binaire 0")},
        {"nsbdouble", {real(4.5)}, answers_text("sortie binaire 4")},
        {"stdnsbdouble", {real(1e19)}, answers_text("")},
        {"rsb", {integer(3)}, answers_integer(0)},
        {"rsb", {integer(-1)}, answers_integer(-777)},
        {"stdrsb", {integer(0)}, answers_integer(0)},
        {"rsbdouble", {real(5.0)}, answers_real(0.0)},
        {"stdrsbdouble", {real(6.0)}, answers_real(-777.0)},
    };
    // Real channels round halves to even, so 2.5 names channel 2, 3.5 names channel 4 and -0.5 is
    // accepted as channel 0. 4294967297.0 is 2^32 + 1 and its low 32 bits give 1, while 1e19 lies
    // beyond a signed 64-bit integer and is refused. Refusal shows as empty text from the naming
    // entry points and as -777 from the numeric ones.
    for (const Probe& probe : probes) run_probe(module, probe);
  }
}

}  // namespace
}  // namespace orphy::host_test
