// A host calls the entry points that talk to the box, on a simulated box
// linked at the build's port (started around this program by with_box.sh):
//   ORPHY_BOX_MODE        "answers" (the box below) or "silent"
//   ORPHY_BOX_PORT        the build whose port the box sits on
//   ORPHY_BOX_TRANSCRIPT  the box's transcript of received bytes
// The answering box replies: analog 0 128, 1 a number beyond a double,
// 2 255, 4 128; binary 1 1 (others 0 or their output's last bit).
#include <windows.h>

#include <cstdint>
#include <limits>
#include <string>

#include "tests/win32/host_support.h"

namespace orphy::host_test {
namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
// The psad rows pass the addresses of these two objects, so they are named constants that outlive
// the probe tables rather than literals.
const double two_and_a_half = 2.5;
const double one_volt = 1.0;

class BoxTest : public ::testing::Test {
 protected:
  // A skip or a failed assertion returns from this function alone, but because SetUp does nothing
  // after calling it, the framework then leaves the test body out. The mode is compared before the
  // port is parsed and the module loaded, so a run without a box touches neither. The function has
  // to return void for these macros to compile.
  void require_box(const char* mode) {
    const std::string running = environment_text("ORPHY_BOX_MODE");
    if (running.empty()) GTEST_SKIP() << "no simulated box (the win32 build needs -DORPHY_BOX=<orphy-box>)";
    if (running != mode) GTEST_SKIP() << "runs beside a box in mode " << mode << ", not " << running;
    // std::stoi throws on empty or non-numeric text, so the port variable has to be set whenever
    // the mode is.
    port_ = std::stoi(environment_text("ORPHY_BOX_PORT"));
    // build_module hands out one cached module per port, so values set by one test are still there
    // for the next in the same process. Tests that read an output back set it first.
    module_ = build_module(port_);
    ASSERT_NE(module_, nullptr) << "LoadLibraryA failed, error " << GetLastError();
  }

  int port_ = 0;
  HMODULE module_ = nullptr;
};

class HostWithBox : public BoxTest {
 protected:
  void SetUp() override { require_box("answers"); }
};

class HostWithSilentBox : public BoxTest {
 protected:
  void SetUp() override { require_box("silent"); }
};

// A count becomes volts as count * 5 / 255, so the box's 128 on input 0 gives 640 / 255 =
// 2.5098...
const double volts_128_channel_0 = 2.5098039215686274;
// The code for an unreadable reply, -771, goes through the same scaling as a reading and comes out
// near -15.12 volts. The -777 for a rejected argument is expected unscaled.
const double bad_number_channel_0 = -771.0 * 5 / 255;

// Real channels are rounded to an integer, halves to even, and then keep their low 32 bits:
// 4294967297.0 is 2^32 + 1 and selects input 1, while 2147483648.0 becomes a negative channel and
// is rejected. Volts are scaled by 51 and rounded the same way: 1.5 gives 76.5 and reads back as
// 76, 2.5 gives 127.5 and reads back as 128. A rejected set leaves the earlier output alone, which
// is why rsa still answers 51 after the two refused psad calls.
TEST_F(HostWithBox, BoxTalkingEntryPointsAnswerThroughTheirConventions) {
  // The literal is split because a hex escape takes in every hex digit after it, and the next
  // letter, e, is one. The neb row expects this text followed by 1 and a carriage return, the
  // reply that the preceding reads of input 1 left behind.
  const std::string input_2 = "Entr\xE9"
                              "e binaire 2";
  // In order: read-backs and names follow the calls before them.
  const Probe probes[] = {
      {"ea", {integer(0)}, answers_integer(128)},
      {"stdea", {integer(0)}, answers_integer(128)},
      {"ea", {integer(9)}, answers_integer(-777)},
      {"ead", {integer(0)}, answers_real(volts_128_channel_0)},
      {"stdead", {integer(0)}, answers_real(volts_128_channel_0)},
      {"eadouble", {real(-0.5)}, answers_real(volts_128_channel_0)},
      {"stdeadouble", {real(0.0)}, answers_real(volts_128_channel_0)},
      {"nea", {integer(0)}, answers_text("128\r")},
      {"stdnea", {integer(0)}, answers_text("128\r")},
      {"eadouble", {real(2.5)}, answers_real(5.0)},  // input 2: the half goes to the even neighbour
      {"eadouble", {real(3.5)}, answers_real(0.05019607843137255)},  // input 4
      {"eadouble", {real(nan)}, answers_real(-777.0)},
      {"stdeadouble", {real(infinity)}, answers_real(-777.0)},
      {"eadouble", {real(1e19)}, answers_real(-777.0)},
      {"ead", {integer(8)}, answers_real(-777.0)},
      // A reply no double can hold reads as not a number, whatever the
      // caller's exception masks.
      {"ead", {integer(1)}, answers_real(bad_number_channel_0)},
      {"stdead", {integer(1)}, answers_real(bad_number_channel_0)},
      {"eadouble", {real(1.0)}, answers_real(bad_number_channel_0)},
      {"stdeadouble", {real(1.0)}, answers_real(bad_number_channel_0)},
      {"pead", {integer(1)}, points_at(bad_number_channel_0)},
      {"pead", {integer(0)}, points_at(volts_128_channel_0)},
      {"sa", {integer(0), integer(7)}, answers_integer(7)},
      {"stdsa", {integer(0), integer(7)}, answers_integer(7)},
      {"rsa", {integer(0)}, answers_integer(7)},
      {"rsad", {integer(0)}, answers_real(0.13725490196078433)},
      {"sad", {integer(0), real(2.5)}, answers_real(2.5)},
      {"stdsad", {integer(0), real(2.5)}, answers_real(2.5)},
      {"rsa", {integer(0)}, answers_integer(128)},
      {"stdrsad", {integer(0)}, answers_real(volts_128_channel_0)},
      {"sadouble", {real(0.0), real(1.5)}, answers_real(1.5)},
      {"rsa", {integer(0)}, answers_integer(76)},
      {"stdsadouble", {real(0.0), real(2.5)}, answers_real(2.5)},
      {"rsa", {integer(0)}, answers_integer(128)},
      {"sad", {integer(1), real(2.0)}, answers_real(-777.0)},
      {"psad", {integer(0), pointer(&one_volt)}, points_at(1.0)},
      {"rsa", {integer(0)}, answers_integer(51)},
      {"psad", {integer(0), pointer(nullptr)}, points_at(-777.0)},
      {"psad", {integer(1), pointer(&two_and_a_half)}, points_at(-777.0)},
      {"rsa", {integer(0)}, answers_integer(51)},
      {"eb", {integer(1)}, answers_integer(1)},
      {"stdeb", {integer(1)}, answers_integer(1)},
      {"ebdouble", {real(4294967297.0)}, answers_real(1.0)},
      {"stdebdouble", {real(1.0)}, answers_real(1.0)},
      {"neb", {integer(2)}, answers_text(input_2 + "1\r")},
      {"ebdouble", {real(2147483648.0)}, answers_real(-777.0)},
      {"stdeb", {integer(9)}, answers_integer(-777)},
      {"sb", {integer(3), integer(1)}, answers_integer(1)},
      {"stdsb", {integer(3), integer(1)}, answers_integer(1)},
      {"rsb", {integer(3)}, answers_integer(1)},
      {"stdrsb", {integer(3)}, answers_integer(1)},
      {"rsbdouble", {real(3.0)}, answers_real(1.0)},
      {"stdrsbdouble", {real(3.0)}, answers_real(1.0)},
      {"sbdouble", {real(3.0), real(0.5)}, answers_real(0.0)},
      {"rsb", {integer(3)}, answers_integer(0)},
      {"sbdouble", {real(3.0), real(1.5)}, answers_real(-777.0)},
      {"rsb", {integer(3)}, answers_integer(0)},
      {"stdsbdouble", {real(3.0), real(1.0)}, answers_real(1.0)},
      {"rsb", {integer(3)}, answers_integer(1)},
      {"sb", {integer(6), integer(1)}, answers_integer(-777)},
  };
  // run_probe makes the call by name and again by ordinal, so a row has to give the same answer
  // when repeated. Moving a row can break later ones: the rsa rows expect the value of the last
  // accepted set above them.
  for (const Probe& probe : probes) run_probe(module_, probe);
}

// These cases use call_name, which calls once, because run_probe would repeat the call by ordinal
// and double the bytes on the line.
TEST_F(HostWithBox, EachEntryPointPutsItsBytesOnTheLine) {
  BoxTranscript transcript(windows_path(environment_text("ORPHY_BOX_TRANSCRIPT")));
  // A read, so that every byte sent before it has reached the box.
  const auto bytes_up_to_a_read = [&] {
    // eb sends its request and waits for the reply, so once it returns the box has taken in this
    // request and whatever was sent ahead of it.
    call_name(module_, "eb", {integer(0)});
    const std::string fresh = transcript.take_new();
    const std::string marker = "XEBIT 0\r";
    EXPECT_TRUE(fresh.ends_with(marker)) << "no read after the call: " << ::testing::PrintToString(fresh);
    // Only the bytes of the call under test are returned, without the trailing read request. The
    // size check keeps the unsigned subtraction from wrapping when fewer bytes than the marker
    // arrived; the expectation above has then already failed.
    return fresh.substr(0, fresh.size() >= marker.size() ? fresh.size() - marker.size() : 0);
  };
  // A new transcript starts at offset zero, so the first take returns all that earlier tests sent
  // as well. It is dropped here to keep it out of the first case.
  bytes_up_to_a_read();  // the port is open, earlier bytes are behind us

  const struct {
    const char* name;
    std::vector<Argument> arguments;
    std::string sent;
  } cases[] = {
      {"eadouble", {real(2.5)}, "XEA 2\r"},
      {"eadouble", {real(3.5)}, "XEA 4\r"},
      {"stdeadouble", {real(-0.5)}, "XEA 0\r"},
      {"eadouble", {real(nan)}, ""},
      {"stdeadouble", {real(-infinity)}, ""},
      {"ebdouble", {real(4294967297.0)}, "XEBIT 1\r"},
      {"stdebdouble", {real(1e19)}, ""},
      {"sbdouble", {real(3.0), real(1.0)}, "XSBIT 3\r"},
      {"sbdouble", {real(3.0), real(0.5)}, "XRBIT 3\r"},
      {"sbdouble", {real(3.0), real(1.5)}, ""},
      {"stdsbdouble", {real(nan), real(1.0)}, ""},
      {"sadouble", {real(0.0), real(2.5)}, "XSA 128\rXSA 128\r"},
      {"stdsadouble", {real(0.0), real(1.5)}, "XSA 76\rXSA 76\r"},
      {"sadouble", {real(infinity), real(2.5)}, ""},
      {"psad", {integer(0), pointer(&two_and_a_half)}, "XSA 128\rXSA 128\r"},
      {"psad", {integer(0), pointer(nullptr)}, ""},
      {"sa", {integer(0), integer(7)}, "XSA 7\r"},
      {"stdsb", {integer(5), integer(1)}, "XSBIT 5\r"},
      {"sad", {integer(0), real(0.5)}, "XSA 26\rXSA 26\r"},
      {"stdsad", {integer(0), real(5.0)}, "XSA 255\rXSA 255\r"},
      {"stdnsa", {integer(0)}, ""},
      {"rsad", {integer(0)}, ""},
      {"stdrsad", {integer(0)}, ""},
      {"nebdouble", {real(2.0)}, ""},
  };
  // An empty expected string means the call must send nothing, as for refused arguments, names and
  // read-backs of outputs. Setting volts is expected to send its command twice and setting a raw
  // count once: sad with 0.5 gives 25.5, rounded to 26, hence two XSA 26 commands. For sbdouble
  // the rounded state picks the command, so 0.5 rounds to 0 and sends XRBIT.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    call_name(module_, c.name, c.arguments);
    EXPECT_EQ(bytes_up_to_a_read(), c.sent);
  }
}

// The rounding of a real channel follows the control word of the caller: 2.5 selects input 3 when
// rounding upward, where the default rounding to even selects 2.
TEST_F(HostWithBox, ACallerRoundingUpwardGetsChannelsRoundedUpward) {
  BoxTranscript transcript(windows_path(environment_text("ORPHY_BOX_TRANSCRIPT")));
  // This read flushes what was sent earlier, and taking the transcript right after it leaves only
  // the bytes of the two calls below.
  call_name(module_, "eb", {integer(0)});
  transcript.take_new();

  const auto address = reinterpret_cast<const void*>(GetProcAddress(module_, "eadouble"));
  const Signature* signature = signature_of("eadouble");
  ASSERT_NE(signature, nullptr);
  // call_entry is used directly because call_name fixes the control word to host_word_msvc. A
  // missing export arrives here as a null address, which call_entry reports instead of calling.
  call_entry(address, *signature, {real(2.5)}, host_word_53_bit_round_up);
  call_name(module_, "eb", {integer(0)});
  EXPECT_EQ(transcript.take_new(), "XEA 3\rXEBIT 0\r");
}

TEST_F(HostWithBox, PeadKeepsOneAddressThatPsadLeavesAlone) {
  const Answer first = call_name(module_, "pead", {integer(0)});
  // Input 2 answers 255, so the value behind the shared address must change from about 2.51 to
  // 5.0; reading input 0 twice could not show the overwrite.
  const Answer second = call_name(module_, "pead", {integer(2)});
  ASSERT_NE(first.pointer, nullptr);
  EXPECT_EQ(second.pointer, first.pointer);
  EXPECT_EQ(*first.pointer, 5.0);  // the second reading, input 2

  double volts = 2.5;
  const Answer set = call_name(module_, "psad", {integer(0), pointer(&volts)});
  ASSERT_NE(set.pointer, nullptr);
  // With separate storage, setting an output cannot disturb a reading the host still points at,
  // which the later check of 5.0 confirms.
  EXPECT_NE(set.pointer, first.pointer);
  volts = 4.0;  // the driver kept its own copy
  EXPECT_EQ(*set.pointer, 2.5);
  EXPECT_EQ(*first.pointer, 5.0);
  EXPECT_EQ(call_name(module_, "rsa", {integer(0)}).integer, 128);
}

TEST_F(HostWithSilentBox, EveryReadEndsWithItsFailureValue) {
  // -700 stands for a missing reply here and is scaled like a count in the volt reads, giving
  // about -13.73; eb and ebdouble hand it back unscaled.
  const double silent_channel_0 = -700.0 * 5 / 255;
  const Probe probes[] = {
      {"ead", {integer(0)}, answers_real(silent_channel_0)},
      {"stdeadouble", {real(0.0)}, answers_real(silent_channel_0)},
      {"pead", {integer(0)}, points_at(silent_channel_0)},
      {"eb", {integer(0)}, answers_integer(-700)},
      {"ebdouble", {real(0.0)}, answers_real(-700.0)},
      {"ea", {integer(0)}, answers_integer(0)},
      {"nea", {integer(0)}, answers_text("")},
      {"sa", {integer(0), integer(7)}, answers_integer(7)},
      {"rsa", {integer(0)}, answers_integer(7)},
  };
  // The order matters in this table too: nea is checked after failed reads and expects empty text,
  // and rsa expects the 7 that sa stored. sa succeeds on a silent box, since its answer is the
  // value set and not a reply.
  for (const Probe& probe : probes) run_probe(module_, probe);
}

}  // namespace
}  // namespace orphy::host_test
