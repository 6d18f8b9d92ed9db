// Readings and settings through the library, checked against what the box
// was told to answer and what it received.
#include <chrono>
#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "tests/lib/lib_fixture.h"

namespace orphy::lib_tests {
namespace {

// The product and the division are done in long double and rounded to double once at the end. The
// tests compare with EXPECT_EQ and no tolerance, so a change in the order of these steps could
// shift the last bit and fail them. A count of 128 at 5 V full scale gives about 2.5098 V, and 255
// gives full scale itself.
double volts_for(int count, long double full_scale) {
  return static_cast<double>(static_cast<long double>(count) * full_scale / 255.0L);
}

// Channel 6 is checked against a full scale of 1 V where channel 3 has 5 V, so its count of 51
// means 0.2 V and not 1 V.
TEST(LibReadings, GiveTheValuesTheBoxWasConfiguredWith) {
  OpenBox open({"--analog", "3=128", "--analog", "6=51", "--binary", "2=1", "--binary", "4=0"});
  ASSERT_EQ(open.problem(), "");
  double volts = -1;
  int count = -1;
  int bit = -1;

  ASSERT_EQ(orphy_read_volts(open.session(), 3, &volts), ORPHY_OK) << last_error();
  EXPECT_EQ(volts, volts_for(128, 5.0L));
  ASSERT_EQ(orphy_read_volts(open.session(), 6, &volts), ORPHY_OK) << last_error();
  EXPECT_EQ(volts, volts_for(51, 1.0L));
  ASSERT_EQ(orphy_read_raw(open.session(), 3, &count), ORPHY_OK) << last_error();
  EXPECT_EQ(count, 128);
  ASSERT_EQ(orphy_read_bit(open.session(), 2, &bit), ORPHY_OK) << last_error();
  EXPECT_EQ(bit, 1);
  ASSERT_EQ(orphy_read_bit(open.session(), 4, &bit), ORPHY_OK) << last_error();
  EXPECT_EQ(bit, 0);
  EXPECT_EQ(last_error(), "");

  // XEA 3 stands here twice because the volts and the raw count come from the same command; only
  // the conversion differs. Comparing the whole transcript also shows that opening the box and
  // reading it sent nothing else.
  const std::string sent = "XEA 3\rXEA 6\rXEA 3\rXEBIT 2\rXEBIT 4\r";
  EXPECT_EQ(transcript_once_it_holds(open.box(), sent), sent);
}

TEST(LibSettings, SendTheProgramsBytesAndKeepTheImage) {
  OpenBox open;
  ASSERT_EQ(open.problem(), "");
  int level = -1;
  int on = -1;

  ASSERT_EQ(orphy_set_level(open.session(), 200), ORPHY_OK) << last_error();
  ASSERT_EQ(orphy_set_volts(open.session(), 2.5, &level), ORPHY_OK) << last_error();
  EXPECT_EQ(level, 128);  // 127.5 rounds to the even neighbour
  ASSERT_EQ(orphy_set_volts(open.session(), 5.0, nullptr), ORPHY_OK) << last_error();
  // A nonzero value sets the bit, not just 1: the 7 goes out as a plain XSBIT 3.
  ASSERT_EQ(orphy_set_bit(open.session(), 3, 7), ORPHY_OK) << last_error();
  ASSERT_EQ(orphy_set_bit(open.session(), 5, 1), ORPHY_OK) << last_error();
  ASSERT_EQ(orphy_set_bit(open.session(), 3, 0), ORPHY_OK) << last_error();

  // These three queries are answered from the library's own image of the outputs. They come after
  // the last setting, yet the expected transcript ends with XRBIT 3, so a query that asked the box
  // would show up there.
  ASSERT_EQ(orphy_output_level(open.session(), &level), ORPHY_OK);
  EXPECT_EQ(level, 255);
  ASSERT_EQ(orphy_output_bit(open.session(), 3, &on), ORPHY_OK);
  EXPECT_EQ(on, 0);
  ASSERT_EQ(orphy_output_bit(open.session(), 5, &on), ORPHY_OK);
  EXPECT_EQ(on, 1);

  // sad tells the box twice.
  const std::string sent = "XSA 200\rXSA 128\rXSA 128\rXSA 255\rXSA 255\rXSBIT 3\rXSBIT 5\rXRBIT 3\r";
  EXPECT_EQ(transcript_once_it_holds(open.box(), sent), sent);
}

// A plain function pointer is enough because the lambdas in the table capture nothing. The name is
// printed when a case fails, since the loop runs them all in one test.
struct RefusedCall {
  const char* name;
  orphy_status (*call)(orphy_box*);
};

// This and the next two helpers pass a valid place for the result, so the channel number is the
// only thing left to refuse.
orphy_status read_volts_of(orphy_box* b, int channel) {
  double v = 0;
  return orphy_read_volts(b, channel, &v);
}
orphy_status read_raw_of(orphy_box* b, int channel) {
  int v = 0;
  return orphy_read_raw(b, channel, &v);
}
orphy_status read_bit_of(orphy_box* b, int channel) {
  int v = 0;
  return orphy_read_bit(b, channel, &v);
}

// The integer cases sit just outside the ranges: analog channels 0 to 7, bits 0 to 5, levels 0 to
// 255. NaN has its own row because it compares false with both limits, so a check for below 0 or
// above 5 would let it through.
const RefusedCall refused_calls[] = {
    {"volts -1", [](orphy_box* b) { return read_volts_of(b, -1); }},
    {"volts 8", [](orphy_box* b) { return read_volts_of(b, 8); }},
    {"raw 8", [](orphy_box* b) { return read_raw_of(b, 8); }},
    {"bit 6", [](orphy_box* b) { return read_bit_of(b, 6); }},
    {"bit -1", [](orphy_box* b) { return read_bit_of(b, -1); }},
    {"level 256", [](orphy_box* b) { return orphy_set_level(b, 256); }},
    {"level -1", [](orphy_box* b) { return orphy_set_level(b, -1); }},
    {"volts 5.000001", [](orphy_box* b) { return orphy_set_volts(b, 5.000001, nullptr); }},
    {"volts -0.1", [](orphy_box* b) { return orphy_set_volts(b, -0.1, nullptr); }},
    {"volts NaN", [](orphy_box* b) { return orphy_set_volts(b, std::numeric_limits<double>::quiet_NaN(), nullptr); }},
    {"volts inf", [](orphy_box* b) { return orphy_set_volts(b, std::numeric_limits<double>::infinity(), nullptr); }},
    {"set bit 6", [](orphy_box* b) { return orphy_set_bit(b, 6, 1); }},
    {"output bit 6", [](orphy_box* b) {
       int on = 0;
       return orphy_output_bit(b, 6, &on);
     }},
};

TEST(LibRefused, ChannelsAndValuesOutOfRangeSendNothing) {
  OpenBox open;
  ASSERT_EQ(open.problem(), "");
  for (const RefusedCall& c : refused_calls) {
    EXPECT_EQ(c.call(open.session()), ORPHY_ERR_REFUSED) << c.name;
    EXPECT_NE(last_error(), "") << c.name;
  }
  int level = -1;
  // The image must still hold the level 0 it started with: a refused level or voltage may not be
  // recorded as if it had been set.
  ASSERT_EQ(orphy_output_level(open.session(), &level), ORPHY_OK);
  EXPECT_EQ(level, 0);
  // A marker shows that the box has taken in everything sent before it.
  ASSERT_EQ(orphy_set_bit(open.session(), 0, 1), ORPHY_OK);
  EXPECT_EQ(transcript_once_it_holds(open.box(), "XSBIT 0\r"), "XSBIT 0\r");
}

TEST(LibConcurrency, TwoBoxesReadFromTwoThreadsAtOnce) {
  OpenBox first({"--analog", "1=10"});
  OpenBox second({"--analog", "1=20"});
  ASSERT_EQ(first.problem(), "");
  ASSERT_EQ(second.problem(), "");
  std::vector<double> got_first;
  std::vector<double> got_second;
  // A failed read is stored as -1, a value no count can give, so it shows up as a mismatch in the
  // main thread. Each thread fills its own vector, which is looked at only after the join, so no
  // lock is needed.
  auto reader = [](orphy_box* box, std::vector<double>& into) {
    for (int i = 0; i < 3; ++i) {
      double v = -1;
      if (orphy_read_volts(box, 1, &v) != ORPHY_OK) v = -1;
      into.push_back(v);
    }
  };
  // std::thread copies its arguments, so the vectors need std::ref for the reader to fill the ones
  // compared below.
  std::thread a(reader, first.session(), std::ref(got_first));
  std::thread b(reader, second.session(), std::ref(got_second));
  a.join();
  b.join();
  EXPECT_EQ(got_first, std::vector<double>(3, volts_for(10, 5.0L)));
  EXPECT_EQ(got_second, std::vector<double>(3, volts_for(20, 5.0L)));
}

// Without the box's lock one thread's drain would swallow another's reply,
// or two commands would be answered out of turn: every thread must get its
// own channel's value every time.
TEST(LibConcurrency, ThreadsOnOneBoxTakeTurnsWholeExchanges) {
  OpenBox open({"--analog", "0=11", "--analog", "1=22", "--analog", "2=33", "--binary", "3=1"});
  ASSERT_EQ(open.problem(), "");
  constexpr int rounds = 4;
  // The outer vector gets its full size before any thread starts and never grows afterwards. Each
  // thread then appends to its own inner vector without moving another's.
  std::vector<std::vector<int>> counts(3);
  std::vector<int> bits;
  std::vector<std::thread> threads;
  for (int channel = 0; channel < 3; ++channel) {
    // The channel is captured by value because the loop changes it while the threads run;
    // everything else outlives the joins and is shared by reference.
    threads.emplace_back([&, channel] {
      for (int i = 0; i < rounds; ++i) {
        int count = -1;
        if (orphy_read_raw(open.session(), channel, &count) != ORPHY_OK) count = -1;
        counts[static_cast<std::size_t>(channel)].push_back(count);
      }
    });
  }
  // This thread mixes reads with settings, which alternate between XRBIT 5 for even rounds and
  // XSBIT 5 for odd ones, so commands of different kinds compete for the same box.
  threads.emplace_back([&] {
    for (int i = 0; i < rounds; ++i) {
      int bit = -1;
      if (orphy_read_bit(open.session(), 3, &bit) != ORPHY_OK) bit = -1;
      bits.push_back(bit);
      orphy_set_bit(open.session(), 5, i % 2);
    }
  });
  for (std::thread& t : threads) t.join();

  EXPECT_EQ(counts[0], std::vector<int>(rounds, 11));
  EXPECT_EQ(counts[1], std::vector<int>(rounds, 22));
  EXPECT_EQ(counts[2], std::vector<int>(rounds, 33));
  EXPECT_EQ(bits, std::vector<int>(rounds, 1));
  // Every command reached the box whole.
  const std::string transcript = transcript_once_it_holds(open.box(), "XEA 2\r");
  std::size_t commands = 0;
  // Splits at each carriage return and ignores an unfinished tail. In "XEA 0\rXEA 2\r" the ends
  // are found at 5 and 11, the next search starts at 12 and finds nothing, and two commands are
  // counted.
  for (std::size_t at = 0, end; (end = transcript.find('\r', at)) != std::string::npos; at = end + 1, ++commands) {
    const std::string command = transcript.substr(at, end - at);
    EXPECT_TRUE(command == "XEA 0" || command == "XEA 1" || command == "XEA 2" || command == "XEBIT 3" ||
                command == "XSBIT 5" || command == "XRBIT 5")
        << command;
  }
  // Three analog threads and the bit thread's reads and settings make five commands a round, 20
  // over four rounds. It is an upper bound, so a command sent twice can exceed it, while a
  // transcript taken before the last ones arrived still passes.
  EXPECT_LE(commands, static_cast<std::size_t>(5 * rounds));
}

// orphy_close from another thread waits for the exchange in progress: the
// read ends as it would have, then the box is closed, and nothing crashes.
TEST(LibConcurrency, CloseWaitsForTheExchangeInProgress) {
  // A box that never answers keeps the read waiting for its reply, which gives the close an
  // exchange to run into.
  OpenBox open({"--misbehave", "silent"});
  ASSERT_EQ(open.problem(), "");
  orphy_box* const box = open.session();
  orphy_status read = ORPHY_OK;
  std::thread reader([&] {
    double volts = 0;
    read = orphy_read_volts(box, 0, &volts);
  });
  // The pause lets the reader get into its exchange first. It has to stay shorter than the
  // library's wait for a reply, or the read would be over before the close begins.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const orphy_status closed = orphy_close(box);
  reader.join();
  EXPECT_EQ(closed, ORPHY_OK);
  EXPECT_EQ(read, ORPHY_ERR_SILENT);
  // The handle can still be passed in after the close and is answered with an error of its own.
  EXPECT_EQ(orphy_set_level(box, 1), ORPHY_ERR_CLOSED);
}

TEST(LibChannelNames, ParseAndNameTheChannels) {
  struct Case {
    const char* text;
    int raw;
    orphy_status status;
    orphy_channel_kind kind;
    int number;
    const char* name;
    const char* unit;
  };
  // Letters are taken in either case and named in capitals. The raw flag turns A3 into a count
  // without a unit but changes nothing for b5. In the refused rows only the status is compared;
  // the remaining fields are fillers.
  const Case cases[] = {
      {"A0", 0, ORPHY_OK, ORPHY_ANALOG_VOLTS, 0, "A0", "V"},
      {"a7", 0, ORPHY_OK, ORPHY_ANALOG_VOLTS, 7, "A7", "V"},
      {"A3", 1, ORPHY_OK, ORPHY_ANALOG_RAW, 3, "A3", ""},
      {"b5", 1, ORPHY_OK, ORPHY_BINARY_INPUT, 5, "B5", ""},
      {"A8", 0, ORPHY_ERR_REFUSED, ORPHY_ANALOG_VOLTS, 0, nullptr, nullptr},
      {"B6", 0, ORPHY_ERR_REFUSED, ORPHY_ANALOG_VOLTS, 0, nullptr, nullptr},
      {"A", 0, ORPHY_ERR_REFUSED, ORPHY_ANALOG_VOLTS, 0, nullptr, nullptr},
      {"A10", 0, ORPHY_ERR_REFUSED, ORPHY_ANALOG_VOLTS, 0, nullptr, nullptr},
      {"C1", 0, ORPHY_ERR_REFUSED, ORPHY_ANALOG_VOLTS, 0, nullptr, nullptr},
      {"", 0, ORPHY_ERR_REFUSED, ORPHY_ANALOG_VOLTS, 0, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    // The number starts at -1, which no row expects, so a parse that reports success without
    // filling in the channel is caught.
    orphy_channel channel{ORPHY_ANALOG_VOLTS, -1};
    ASSERT_EQ(orphy_parse_channel(c.text, c.raw, &channel), c.status) << c.text;
    if (c.status != ORPHY_OK) continue;
    EXPECT_EQ(channel.kind, c.kind) << c.text;
    EXPECT_EQ(channel.number, c.number) << c.text;
    const char* name = nullptr;
    const char* unit = nullptr;
    ASSERT_EQ(orphy_channel_name(channel, &name, &unit), ORPHY_OK) << c.text;
    EXPECT_STREQ(name, c.name);
    EXPECT_STREQ(unit, c.unit);
  }
  // A null text is a wrong argument, unlike the empty text above, which is refused as a channel
  // name.
  EXPECT_EQ(orphy_parse_channel(nullptr, 0, nullptr), ORPHY_ERR_ARGUMENT);
  // The channel is checked even when neither the name nor the unit is asked for.
  EXPECT_EQ(orphy_channel_name(orphy_channel{ORPHY_BINARY_INPUT, 6}, nullptr, nullptr), ORPHY_ERR_REFUSED);
}

}  // namespace
}  // namespace orphy::lib_tests
