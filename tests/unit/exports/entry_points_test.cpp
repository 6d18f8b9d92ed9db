// The entry points of the export table, called as a host would (on i386
// through their conventions): port opened on first use, no fault escaping,
// the caller's x87 state untouched, pascal parameters in reverse order.
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>

#include "device/analog_output.h"
#include "device/binary_channels.h"
#include "device/fp_fault.h"
#include "device/values.h"
#include "exports/entry_points.h"
#include "exports/identity.h"
#include "exports/port_use.h"
#include "exports/variants.h"
#include "exports/x87_state.h"
#include "serial/serial_port.h"
#include "tests/unit/exports/exports_fixture.h"

namespace orphy::exports_test {
namespace {

using EntryPoints = ExportsTest;

struct Call {
  const char* name;
  std::function<void()> call;
};

// At namespace scope so that a lambda without a capture can take its address, which stays valid
// for each call.
const double two_and_a_half = 2.5;

// Entry points that must open the port when they come first. sadouble and sbdouble take the
// channel last and their std forms take it first: sadouble(2.5, 0.0) is 2.5 V on channel 0.
const Call box_talking[] = {
    {"ea", [] { orphy_entry_ea(0); }},
    {"ead", [] { orphy_entry_ead(0); }},
    {"sa", [] { orphy_entry_sa(0, 7); }},
    {"sad", [] { orphy_entry_sad(0, 2.5); }},
    {"eb", [] { orphy_entry_eb(0); }},
    {"sb", [] { orphy_entry_sb(0, 1); }},
    {"pead", [] { orphy_entry_pead(0); }},
    {"psad", [] { orphy_entry_psad(0, &two_and_a_half); }},
    {"stdea", [] { orphy_entry_stdea(0); }},
    {"stdead", [] { orphy_entry_stdead(0); }},
    {"stdsa", [] { orphy_entry_stdsa(0, 7); }},
    {"stdsad", [] { orphy_entry_stdsad(0, 2.5); }},
    {"stdeb", [] { orphy_entry_stdeb(0); }},
    {"stdsb", [] { orphy_entry_stdsb(0, 1); }},
    {"eadouble", [] { orphy_entry_eadouble(0.0); }},
    {"sadouble", [] { orphy_entry_sadouble(2.5, 0.0); }},
    {"ebdouble", [] { orphy_entry_ebdouble(0.0); }},
    {"sbdouble", [] { orphy_entry_sbdouble(1.0, 0.0); }},
    {"stdeadouble", [] { orphy_entry_stdeadouble(0.0); }},
    {"stdsadouble", [] { orphy_entry_stdsadouble(0.0, 2.5); }},
    {"stdebdouble", [] { orphy_entry_stdebdouble(0.0); }},
    {"stdsbdouble", [] { orphy_entry_stdsbdouble(0.0, 1.0); }},
};

// Entry points that must answer without opening the port or writing to the line. A new entry point
// has to be added to this table or the one above, as the two port tests walk nothing else.
const Call quiet[] = {
    {"nea", [] { orphy_entry_nea(0); }},
    {"nead", [] { orphy_entry_nead(0); }},
    {"nsa", [] { orphy_entry_nsa(0); }},
    {"rsa", [] { orphy_entry_rsa(0); }},
    {"nsad", [] { orphy_entry_nsad(0); }},
    {"rsad", [] { orphy_entry_rsad(0); }},
    {"neb", [] { orphy_entry_neb(0); }},
    {"nsb", [] { orphy_entry_nsb(0); }},
    {"rsb", [] { orphy_entry_rsb(0); }},
    {"titre", [] { orphy_entry_titre(); }},
    {"detail", [] { orphy_entry_detail(); }},
    {"stdnea", [] { orphy_entry_stdnea(0); }},
    {"stdnead", [] { orphy_entry_stdnead(0); }},
    {"stdnsa", [] { orphy_entry_stdnsa(0); }},
    {"stdnsad", [] { orphy_entry_stdnsad(0); }},
    {"stdrsad", [] { orphy_entry_stdrsad(0); }},
    {"stdneb", [] { orphy_entry_stdneb(0); }},
    {"stdnsb", [] { orphy_entry_stdnsb(0); }},
    {"stdrsb", [] { orphy_entry_stdrsb(0); }},
    {"stdtitre", [] { orphy_entry_stdtitre(); }},
    {"stddetail", [] { orphy_entry_stddetail(); }},
    {"neadouble", [] { orphy_entry_neadouble(0.0); }},
    {"nsadouble", [] { orphy_entry_nsadouble(0.0); }},
    {"rsadouble", [] { orphy_entry_rsadouble(0.0); }},
    {"nebdouble", [] { orphy_entry_nebdouble(0.0); }},
    {"nsbdouble", [] { orphy_entry_nsbdouble(0.0); }},
    {"rsbdouble", [] { orphy_entry_rsbdouble(0.0); }},
    {"stdneadouble", [] { orphy_entry_stdneadouble(0.0); }},
    {"stdnsadouble", [] { orphy_entry_stdnsadouble(0.0); }},
    {"stdrsadouble", [] { orphy_entry_stdrsadouble(0.0); }},
    {"stdnebdouble", [] { orphy_entry_stdnebdouble(0.0); }},
    {"stdnsbdouble", [] { orphy_entry_stdnsbdouble(0.0); }},
    {"stdrsbdouble", [] { orphy_entry_stdrsbdouble(0.0); }},
};

// The length is given because construction from the plain literal would stop at the NUL: 32
// characters and the NUL make 33.
const std::string line_settings_9600_8n1("baud=9600 parity=n data=8 stop=1\0", 33);

TEST_F(EntryPoints, TheFirstThatTalksToTheBoxOpensTheBuildsPortOnce) {
  for (const Call& c : box_talking) {
    SCOPED_TRACE(c.name);
    // Makes each entry point the first of the process; otherwise only the first row would open the
    // port. The second call then checks that an open port is used again. close_calls is not zeroed
    // here, so its check after the loop covers all rows.
    reset_process_state();
    line.open_calls = 0;
    c.call();
    c.call();
    EXPECT_EQ(line.open_calls, 1);
    EXPECT_EQ(line.opened_name, "Com2:");
    EXPECT_EQ(line.opened_mode, line_settings_9600_8n1);
    EXPECT_TRUE(port_opened_by_entry_point());
  }
  EXPECT_EQ(line.close_calls, 0);  // kept for the life of the process
}

TEST_F(EntryPoints, NamesReadBacksAndIdentityLeaveThePortAlone) {
  for (const Call& c : quiet) {
    SCOPED_TRACE(c.name);
    c.call();
  }
  EXPECT_EQ(line.open_calls, 0);
  EXPECT_EQ(line.written(), "");
  EXPECT_EQ(port_name, default_port_name);
  EXPECT_FALSE(port_opened_by_entry_point());
}

TEST_F(EntryPoints, APortOpenedByTheStartUpIsNotOpenedAgain) {
  // Marks the port as already open; the entry point must then send without opening it. The reading
  // is 128 * 5 / 255 = 2.5098 V.
  note_port_opened_by_startup();
  box_answers("128");
  EXPECT_EQ(orphy_entry_ead(0), 2.5098039215686274);
  EXPECT_EQ(line.open_calls, 0);
  EXPECT_EQ(line.written(), "XEA 0\r");
}

TEST_F(EntryPoints, AReplyBeyondADoubleReadsAsNotANumberAndLeavesNoFault) {
  // The analog readings scale failure values from the reply as well, so BAD_NUMBER comes out
  // multiplied by 5 / 255 on channel 0. The binary readings hand it back unscaled.
  const double scaled = BAD_NUMBER * 5.0 / 255;
  const struct {
    const char* name;
    std::function<double()> call;
    double expected;
  } cases[] = {
      {"ead", [] { return orphy_entry_ead(0); }, scaled},
      {"stdead", [] { return orphy_entry_stdead(0); }, scaled},
      {"eadouble", [] { return orphy_entry_eadouble(0.0); }, scaled},
      {"stdeadouble", [] { return orphy_entry_stdeadouble(0.0); }, scaled},
      {"pead", [] { return *orphy_entry_pead(0); }, scaled},
      {"eb", [] { return static_cast<double>(orphy_entry_eb(0)); }, BAD_NUMBER},
      {"stdeb", [] { return static_cast<double>(orphy_entry_stdeb(0)); }, BAD_NUMBER},
      {"ebdouble", [] { return orphy_entry_ebdouble(0.0); }, BAD_NUMBER},
      {"stdebdouble", [] { return orphy_entry_stdebdouble(0.0); }, BAD_NUMBER},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    box_answers(reply_beyond_double());
    EXPECT_EQ(c.call(), c.expected);
    EXPECT_EQ(take_fp_fault(), FpFault::none);
  }
  // Through the command table the same reply stays recorded, to be reported.
  box_answers(reply_beyond_double());
  EXPECT_EQ(stdead(0), scaled);
  EXPECT_EQ(take_fp_fault(), FpFault::overflow);
}

TEST_F(EntryPoints, PascalParametersLieInReverseOrder) {
  // Volts first, then channel: read the other way round this would be 0 V for channel 2, since 1.5
  // rounds to 2. 1.5 V is level 76.5, which goes to the even 76.
  EXPECT_EQ(orphy_entry_sadouble(1.5, 0.0), 1.5);
  EXPECT_EQ(rsa(0), 76);
  EXPECT_EQ(orphy_entry_stdsadouble(0.0, 2.5), 2.5);
  EXPECT_EQ(rsa(0), 128);
  EXPECT_EQ(orphy_entry_sbdouble(1.0, 3.0), 1.0);
  EXPECT_EQ(rsb(3), 1);
  EXPECT_EQ(orphy_entry_stdsbdouble(3.0, 0.0), 0.0);
  EXPECT_EQ(rsb(3), 0);
  EXPECT_EQ(line.written(), "XSA 76\rXSA 76\rXSA 128\rXSA 128\rXSBIT 3\rXRBIT 3\r");
}

TEST_F(EntryPoints, HandBackWhatTheirVariantsGive) {
  EXPECT_EQ(orphy_entry_titre(), titre());
  EXPECT_EQ(orphy_entry_stdtitre(), titre());
  EXPECT_EQ(orphy_entry_detail(), detail());
  EXPECT_EQ(orphy_entry_stddetail(), detail());
  EXPECT_STREQ(orphy_entry_stdnsa(0), "sortie analogique");
  // A channel out of range or a null pointer still yields the address of the variant's own double,
  // so the host gets a pointer it can read; for null volts the value there is REFUSED.
  EXPECT_EQ(orphy_entry_pead(9), &pead_result);
  EXPECT_EQ(orphy_entry_psad(0, nullptr), &psad_result);
  EXPECT_EQ(psad_result, REFUSED);
  EXPECT_EQ(orphy_entry_stdeb(9), REFUSED);
  EXPECT_EQ(orphy_entry_stdebdouble(9.0), -777.0);
  EXPECT_EQ(orphy_entry_rsbdouble(std::numeric_limits<double>::quiet_NaN()), -777.0);
}

// The caller's x87 state around one entry point.
class CallerX87State : public EntryPoints {
 protected:
  // Restores the control word before anything else runs, so a test cut short cannot leave its
  // rounding or unmasked exceptions to the base TearDown or to later tests.
  void TearDown() override {
    load_x87_control_word(saved_control_word_);
    __asm__ volatile("fnclex");
    EntryPoints::TearDown();
  }

  // One third is inexact in any precision; long double arithmetic is x87.
  static void raise_inexact() {
    // volatile makes the division happen at run time; a result folded by the compiler would set no
    // flag.
    volatile long double one = 1.0L;
    volatile long double three = 3.0L;
    volatile long double third = one / three;
    (void)third;
  }

  std::uint16_t saved_control_word_ = current_x87_control_word();
};

// The low six bits of the x87 status word are the exception flags; 0x20 is the inexact one.
constexpr std::uint16_t exception_flags = 0x3F;
constexpr std::uint16_t inexact_flag = 0x20;

TEST_F(CallerX87State, ComesBackAsTheCallerLeftIt) {
  // The caller's rounding mode stays in force inside: 2.5 is channel 2 when
  // rounding to nearest, channel 3 when rounding upward, and the scaling of
  // the reading rounds the same way.
  struct Case {
    std::uint16_t caller_word;
    const char* command;
    double volts;
  };
  const double nearest_volts = 2.5098039215686274;
  // Bits 10 and 11 hold the rounding mode: 0x0A7F sets upward, the other two nearest. 128 * 5 /
  // 255 lies just above its nearest double, so rounding upward gives the next one.
  const Case cases[] = {
      {0x027F, "XEA 2\r", nearest_volts},  // 53-bit precision, to nearest
      {0x1332, "XEA 2\r", nearest_volts},  // the command line's word, exceptions unmasked
      {0x0A7F, "XEA 3\r", std::nextafter(nearest_volts, 3.0)},  // 53-bit, upward
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caller_word);
    line.clear_written();
    box_answers("128");
    // Flags are cleared before the new word goes in, because a flag still set would trap at a
    // following x87 instruction once the word unmasks it.
    __asm__ volatile("fnclex");
    load_x87_control_word(c.caller_word);
    // The later comparison needs the word as read back, not as loaded: 0x1332 reads back as
    // 0x1372.
    const std::uint16_t word_before = current_x87_control_word();  // bit 6 always reads 1
    const double volts = orphy_entry_eadouble(2.5);
    const std::uint16_t word_after = current_x87_control_word();
    const std::uint16_t flags_after = current_x87_status_word() & exception_flags;
    // Back to the saved word before the checks, so that they do not run with upward rounding or
    // unmasked exceptions.
    load_x87_control_word(saved_control_word_);

    EXPECT_EQ(word_after, word_before);
    EXPECT_EQ(flags_after, 0) << "flags raised inside leaked out";
    EXPECT_EQ(line.written(), c.command);
    EXPECT_EQ(volts, c.volts);
  }
}

TEST_F(CallerX87State, KeepsFlagsTheCallerHadRaised) {
  __asm__ volatile("fnclex");
  raise_inexact();
  ASSERT_EQ(current_x87_status_word() & exception_flags, inexact_flag);
  box_answers(reply_beyond_double());
  orphy_entry_ead(0);
  // The overflow met inside must not be added, nor the caller's flag cleared: a leaked overflow
  // flag would give 0x28 here.
  EXPECT_EQ(current_x87_status_word() & exception_flags, inexact_flag);
}

}  // namespace
}  // namespace orphy::exports_test
