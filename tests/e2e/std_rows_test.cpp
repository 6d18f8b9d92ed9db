// Each STD row beside its plain row: the same arguments against the same box
// must print the same line and put the same bytes on the line. The three
// single-precision rows send what their plain rows send but print the
// single-precision value.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/e2e/driver_case.h"
#include "tests/e2e/simulated_box.h"

namespace orphy::e2e {
namespace {

// One comparison: both words run with the same numbers against a box with the same options. An
// empty single_out means that the plain row's output is the expected one.
struct StdPair {
  std::string std_word;
  std::string plain_word;
  std::vector<std::string> numbers;  // "{d}" is the decimal separator
  std::vector<std::string> box;
  std::string single_out = {};       // set for the single-precision rows
};

// Gives the reading rows something other than zero to return: 128 on analog channel 0 makes EAD
// print 128 * 5 / 255, about 2.5098.
const std::vector<std::string> readings = {"--analog", "0=128", "--binary", "2=1"};

// The texts in single_out are the nearest single-precision values printed with double digits:
// 640/255 becomes 2.50980401039123535 and 1.1 becomes 1.10000002384185791.
const std::vector<StdPair> pairs = {
    {"STDEA", "EA", {"0"}, readings},
    {"STDNEA", "NEA", {"0"}, readings},
    {"STDEAD", "EAD", {"0"}, readings},
    {"STDEADS", "EAD", {"0"}, readings, "2{d}50980401039123535\r\n"},
    {"STDNEAD", "NEAD", {"3"}, readings},
    {"STDSA", "SA", {"0", "128"}, readings},
    {"STDNSA", "NSA", {"0"}, readings},
    {"STDRSA", "RSA", {"0"}, readings},
    {"STDSAD", "SAD", {"0", "2{d}5"}, readings},
    {"STDSAS", "SAD", {"0", "1{d}1"}, readings, "1{d}10000002384185791\r\n"},
    {"STDNSAD", "NSAD", {"0"}, readings},
    {"STDRSAD", "RSAD", {"0"}, readings},
    {"STDRSAS", "RSAD", {"0"}, readings, "0\r\n"},
    {"STDEB", "EB", {"2"}, readings},
    {"STDNEB", "NEB", {"2"}, readings},
    {"STDSB", "SB", {"3", "1"}, readings},
    {"STDNSB", "NSB", {"5"}, readings},
    {"STDRSB", "RSB", {"3"}, readings},
    {"STDTITRE", "TITRE", {}, readings},
    {"STDDETAIL", "DETAIL", {}, readings},
    // A refused request is refused alike.
    {"STDSB", "SB", {"6", "1"}, readings},
    {"STDEAD", "EAD", {"8"}, readings},
};

// `pair` points into `pairs`, a constant at namespace scope, so it stays valid while the tests
// run.
struct StdParam {
  const StdPair* pair;
  Platform platform;
  Separator separator;
};

// 22 pairs on two platforms with two separators make 88 cases. The loop takes each pair by
// reference because its address is kept.
std::vector<StdParam> every_pair() {
  std::vector<StdParam> params;
  for (const StdPair& pair : pairs) {
    for (Platform platform : {Platform::native, Platform::wine}) {
      for (Separator separator : {Separator::point, Separator::comma}) params.push_back({&pair, platform, separator});
    }
  }
  return params;
}

// GoogleTest accepts only letters, digits and underscores here, and names must be unique.
// Characters other than digits become underscores, so STDSAD with "0" and "2{d}5" starts as
// "STDSAD_0_2___5_"; the index at the end keeps any two names apart.
std::string pair_name(const ::testing::TestParamInfo<StdParam>& info) {
  const StdPair& pair = *info.param.pair;
  std::string name = pair.std_word + "_";
  for (const std::string& number : pair.numbers) {
    for (char c : number) name += (c >= '0' && c <= '9') ? c : '_';
    name += '_';
  }
  return name + name_of(info.param.platform) + "_" + name_of(info.param.separator) + "_" +
         std::to_string(info.index);
}

// GoogleTest finds this by argument type and uses it to show the parameter in its messages.
void PrintTo(const StdParam& p, std::ostream* os) {
  *os << p.pair->std_word << " beside " << p.pair->plain_word << ", " << name_of(p.platform) << ", "
      << name_of(p.separator);
}

struct Observed {
  ChildResult run;
  std::string line;
  std::string state;
};

class StdBesidePlain : public ::testing::TestWithParam<StdParam> {
 protected:
  // Each call has a box of its own, gone on return, so the second run cannot see levels or bits
  // set by the first and the link is free again. The port in port_link and run_driver must be the
  // same. received() comes after the run has ended, and before state(), so that the box has had
  // the program's bytes before its state is read.
  Observed observe(const std::string& word) {
    const StdParam& p = GetParam();
    SimulatedBox box(port_link(p.platform, 2), p.pair->box);
    EXPECT_TRUE(box.ready()) << box.problem();
    std::vector<std::string> args = {word};
    // "2{d}5" becomes "2.5" or "2,5", as the separator under test asks.
    for (const std::string& number : p.pair->numbers) args.push_back(localize(number, p.separator));
    Observed seen{run_driver(p.platform, 2, p.separator, args), "", ""};
    seen.line = box.received();
    seen.state = box.state();
    return seen;
  }
};

TEST_P(StdBesidePlain, PrintsAndSendsWhatThePlainRowDoes) {
  const StdParam& p = GetParam();
  if (std::string why = unavailable(p.platform); !why.empty()) GTEST_SKIP() << why;

  Observed plain = observe(p.pair->plain_word);
  Observed std_row = observe(p.pair->std_word);
  // An exit code means something only for a run that exited, so this is settled before the codes
  // are compared.
  ASSERT_TRUE(plain.run.exited()) << p.pair->plain_word << ": " << plain.run.describe();
  ASSERT_TRUE(std_row.run.exited()) << p.pair->std_word << ": " << std_row.run.describe();

  EXPECT_EQ(std_row.run.exit_code, 0);
  EXPECT_EQ(plain.run.exit_code, 0);
  // Two empty outputs would compare equal, so the plain row must have printed something for the
  // comparison to count.
  EXPECT_FALSE(plain.run.out.empty()) << "the plain row printed nothing";
  if (p.pair->single_out.empty()) {
    EXPECT_EQ(visible(std_row.run.out), visible(plain.run.out));
  } else {
    EXPECT_EQ(visible(std_row.run.out), visible(localize(p.pair->single_out, p.separator)));
  }
  // Holds for the single-precision rows too: STDSAS may print another value than SAD, but must
  // send the same bytes and leave the same state.
  EXPECT_EQ(visible(std_row.line), visible(plain.line)) << "bytes on the line";
  EXPECT_EQ(std_row.state, plain.state) << "box state";
}

INSTANTIATE_TEST_SUITE_P(StdRows, StdBesidePlain, ::testing::ValuesIn(every_pair()), pair_name);

}  // namespace
}  // namespace orphy::e2e
