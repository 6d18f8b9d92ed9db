// The std variants add nothing: on the same line, each answers what its
// operation answers and sends the same bytes. Compared row by row on fresh
// process state.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>

#include "device/analog_inputs.h"
#include "device/analog_output.h"
#include "device/binary_channels.h"
#include "device/values.h"
#include "exports/identity.h"
#include "exports/variants.h"
#include "tests/unit/exports/exports_fixture.h"

namespace orphy::exports_test {
namespace {

using Result = std::variant<std::int32_t, double, std::string>;

// What one call did, as a caller and the box would notice it: its answer, the bytes it sent and
// the time it took on the fake line's clock.
struct Outcome {
  Result result;
  std::string sent;
  double seconds;

  // Variants are equal only if they hold the same type, so an integer -777 does not match a real
  // -777.0. The seconds are compared exactly, which works because both runs start from the same
  // state on a new line.
  bool operator==(const Outcome&) const = default;
};

// GoogleTest finds this by argument-dependent lookup and uses it when a comparison fails, so it
// has to stay in the namespace of Outcome.
void PrintTo(const Outcome& o, std::ostream* out) {
  *out << "{result ";
  std::visit([out](const auto& r) { *out << ::testing::PrintToString(r); }, o.result);
  *out << ", sent " << ::testing::PrintToString(o.sent) << ", " << o.seconds << " s}";
}

// One comparison: the same call through the std variant and through the plain operation. An empty
// before means no preparation, and an empty reply means the box stays silent, which differs from a
// reply without its final CR.
struct Row {
  const char* name;
  std::function<void()> before;  // state the call should find
  std::optional<std::string> reply;
  std::function<Result()> std_call;
  std::function<Result()> plain_call;
};

// Copies the characters, so the rows compare contents and a result outlives the reset that starts
// the next run. The pointers themselves are compared in a separate test.
Result text(const char* t) { return std::string(t); }

// Holds no line of its own, because each run needs a new one. Tests that call the variants
// directly create their own FakeLine.
class StdVariants : public ExportsState {
 protected:
  // The reply is not there when the call starts, so a variant that waits differently shows up in
  // the seconds as well.
  static constexpr double reply_delay_seconds = 0.15;

  // The order matters. The reset removes what the previous run left, and before then builds the
  // state for this one. Its bytes are cleared, the reply is queued only afterwards so that before
  // cannot consume it, and the clock is read last so that its waiting is not counted.
  Outcome run(const Row& row, const std::function<Result()>& call) {
    reset_process_state();
    testing::FakeLine fresh;
    if (row.before) row.before();
    fresh.clear_written();
    if (row.reply) fresh.arrive(*row.reply, reply_delay_seconds);
    const double start = fresh.now();
    Result result = call();
    return {result, fresh.written(), fresh.now() - start};
  }
};

TEST_F(StdVariants, AnswerAndSendWhatTheirOperationsDo) {
  // Runs before any reply is queued, so this read meets a silent line. It is there for the state
  // it leaves behind, since after a bare reset nea(0) is just an empty text.
  const auto read_one = [] { eb(1); };
  // Each row needs the same arguments in both calls. Most operations have a row that succeeds and
  // one that is refused, so the refusal value and the absence of sent bytes are compared too. To
  // cover a new variant, add its rows here.
  const Row rows[] = {
      {"stdea", {}, "  123\r", [] { return Result(stdea(3)); }, [] { return Result(ea(3)); }},
      {"stdea refused", {}, {}, [] { return Result(stdea(9)); }, [] { return Result(ea(9)); }},
      {"stdnea", read_one, {}, [] { return text(stdnea(0)); }, [] { return text(nea(0)); }},
      {"stdead", {}, "128\r", [] { return Result(stdead(0)); }, [] { return Result(ead(0)); }},
      {"stdead silent", {}, {}, [] { return Result(stdead(4)); }, [] { return Result(ead(4)); }},
      {"stdead refused", {}, {}, [] { return Result(stdead(8)); }, [] { return Result(ead(8)); }},
      {"stdnead", {}, {}, [] { return text(stdnead(3)); }, [] { return text(nead(3)); }},
      {"stdnead refused", {}, {}, [] { return text(stdnead(-1)); }, [] { return text(nead(-1)); }},
      {"stdsa", {}, {}, [] { return Result(stdsa(0, 7)); }, [] { return Result(sa(0, 7)); }},
      {"stdsa refused", {}, {}, [] { return Result(stdsa(1, 100)); }, [] { return Result(sa(1, 100)); }},
      {"stdnsa", {}, {}, [] { return text(stdnsa(0)); }, [] { return text(nsa(0)); }},
      {"stdnsa refused", {}, {}, [] { return text(stdnsa(1)); }, [] { return text(nsa(1)); }},
      {"stdrsa", [] { sa(0, 42); }, {}, [] { return Result(stdrsa(0)); }, [] { return Result(rsa(0)); }},
      {"stdrsa refused", {}, {}, [] { return Result(stdrsa(1)); }, [] { return Result(rsa(1)); }},
      {"stdsad", {}, {}, [] { return Result(stdsad(0, 2.5)); }, [] { return Result(sad(0, 2.5)); }},
      {"stdsad refused", {}, {}, [] { return Result(stdsad(0, 5.0000001)); }, [] { return Result(sad(0, 5.0000001)); }},
      {"stdnsad", {}, {}, [] { return text(stdnsad(0)); }, [] { return text(nsad(0)); }},
      {"stdrsad", [] { sa(0, 128); }, {}, [] { return Result(stdrsad(0)); }, [] { return Result(rsad(0)); }},
      {"stdrsad refused", {}, {}, [] { return Result(stdrsad(-1)); }, [] { return Result(rsad(-1)); }},
      {"stdeb", {}, "1\r", [] { return Result(stdeb(2)); }, [] { return Result(eb(2)); }},
      {"stdeb unterminated", {}, "1", [] { return Result(stdeb(2)); }, [] { return Result(eb(2)); }},
      {"stdeb refused", {}, {}, [] { return Result(stdeb(6)); }, [] { return Result(eb(6)); }},
      {"stdneb", read_one, {}, [] { return text(stdneb(0)); }, [] { return text(neb(0)); }},
      {"stdsb", {}, {}, [] { return Result(stdsb(3, 1)); }, [] { return Result(sb(3, 1)); }},
      {"stdsb refused", {}, {}, [] { return Result(stdsb(0, 2)); }, [] { return Result(sb(0, 2)); }},
      {"stdnsb", {}, {}, [] { return text(stdnsb(5)); }, [] { return text(nsb(5)); }},
      {"stdrsb", [] { sb(3, 1); }, {}, [] { return Result(stdrsb(3)); }, [] { return Result(rsb(3)); }},
      {"stdrsb refused", {}, {}, [] { return Result(stdrsb(6)); }, [] { return Result(rsb(6)); }},
      {"stdtitre", {}, {}, [] { return text(stdtitre()); }, [] { return text(titre()); }},
      {"stddetail", {}, {}, [] { return text(stddetail()); }, [] { return text(detail()); }},
  };
  // Both calls go through run with the same row, so each gets its own reset, preparation and
  // reply; neither sees what the other did.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const Outcome plain = run(row, row.plain_call);
    const Outcome std_variant = run(row, row.std_call);
    EXPECT_EQ(std_variant, plain);
  }
}

// These are comparisons of const char pointers, so they check addresses and not characters. A
// variant that copied its text into a buffer of its own would pass the rows above and fail here.
TEST_F(StdVariants, TextsComeThroughTheSamePointer) {
  testing::FakeLine line;
  EXPECT_EQ(stdtitre(), titre());
  EXPECT_EQ(stddetail(), detail());
  EXPECT_EQ(stdnsa(0), nsa(0));
  EXPECT_EQ(stdnead(3), nead(3));  // name_buffer
}

// Both families refuse with the value -777 and differ in its type. The double family also takes
// its channel number as a real, as in ebdouble(9.0).
TEST_F(StdVariants, ARefusalIsAnIntegerInTheStdFamilyAndARealInTheDoubleFamilies) {
  testing::FakeLine line;
  const std::int32_t refused_std = stdeb(9);
  const double refused_double = ebdouble(9.0);
  EXPECT_EQ(refused_std, -777);
  EXPECT_EQ(refused_double, -777.0);
  EXPECT_EQ(rsbdouble(-1.0), -777.0);
}

}  // namespace
}  // namespace orphy::exports_test
