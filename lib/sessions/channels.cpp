// Reading and setting channels of an open box, and the channels' names.
#include <array>
#include <cctype>
#include <cmath>
#include <cstring>
#include <string>

#include "lib/channel_check.h"
#include "lib/sessions/session_call.h"

namespace orphy::lib {

// Carries out the C calls that read and set a box's channels, and those that parse and name a
// channel. Calls on a box go through with_session, which finds the session and holds its lock; the
// Outcome that comes back then becomes a status with a last-error text. Parsing and naming need no
// box and rest on channel_exists. A caller's result pointer is written only once the call has
// succeeded.
orphy_status status_of(Outcome outcome, const std::string& path);

namespace {

// orphy_channel_name hands out these pointers, so the texts must be literals that outlive the
// call.
constexpr std::array<const char*, ORPHY_ANALOG_INPUTS> analog_names{"A0", "A1", "A2", "A3", "A4", "A5", "A6", "A7"};
constexpr std::array<const char*, ORPHY_BINARY_INPUTS> binary_names{"B0", "B1", "B2", "B3", "B4", "B5"};

std::string refused_text(const char* what, double value) {
  // std::to_string gives a double six decimals, so 300 would read 300.000000; the branch below
  // makes it 300, while 5.5 stays 5.500000. The 9.0e18 bound lies under the largest long long,
  // about 9.22e18, which keeps the cast defined.
  std::string number = std::to_string(value);
  // Whole numbers without decimals, when a long long holds them (1e240 does not).
  if (std::isfinite(value) && value == std::floor(value) && std::fabs(value) < 9.0e18)
    number = std::to_string(static_cast<long long>(value));
  return std::string(what) + " " + number + " refused: nothing was sent";
}

// One reading into *value, or the status that says why there is none.
template <typename Value>
orphy_status read_into(orphy_box* box, Value* value, Reading (Box::*read)(int), int channel, const char* what) {
  // Checked before the session is looked up, so a call that could not deliver its result starts no
  // exchange with the box.
  if (value == nullptr) return failure(ORPHY_ERR_ARGUMENT, std::string(what) + ": the result pointer is NULL");
  return with_session(box, [&](Session& session) {
    // The member pointer picks the kind of reading, so volts, counts and bits share one path for
    // locking and errors.
    const Reading reading = (session.box.*read)(channel);
    // Handled here rather than in status_of, whose text for a refusal cannot name the channel.
    if (reading.outcome == Outcome::refused) return failure(ORPHY_ERR_REFUSED, refused_text("channel", channel));
    if (reading.outcome != Outcome::done) return status_of(reading.outcome, session.path);
    *value = static_cast<Value>(reading.value);
    return ORPHY_OK;
  });
}

}  // namespace

// Done records no text; each other listed outcome records one through failure, so call this on the
// thread that will read the last error.
orphy_status status_of(Outcome outcome, const std::string& path) {
  switch (outcome) {
    case Outcome::done: return ORPHY_OK;
    case Outcome::refused: return failure(ORPHY_ERR_REFUSED, "channel or value refused: nothing was sent");
    case Outcome::silent:
      return failure(ORPHY_ERR_SILENT, path + ": the box is silent (no carriage return within 1 s)");
    case Outcome::not_a_number: return failure(ORPHY_ERR_BAD_REPLY, path + ": the box's reply holds no number");
    case Outcome::port_lost:
      return failure(ORPHY_ERR_PORT_LOST, path + ": the port went away (hang-up or I/O error); reopen it once it is back");
  }
  return ORPHY_ERR_ARGUMENT;
}

}  // namespace orphy::lib

using namespace orphy;
using namespace orphy::lib;

extern "C" ORPHY_API orphy_status orphy_read_volts(orphy_box* box, int channel, double* volts) {
  // The outer guarded is needed although with_session has its own: the NULL check in read_into
  // runs before with_session and builds a string, which may throw.
  return guarded([&] { return read_into(box, volts, &Box::read_volts, channel, "orphy_read_volts"); });
}

extern "C" ORPHY_API orphy_status orphy_read_raw(orphy_box* box, int channel, int* count) {
  return guarded([&] { return read_into(box, count, &Box::read_count, channel, "orphy_read_raw"); });
}

extern "C" ORPHY_API orphy_status orphy_read_bit(orphy_box* box, int channel, int* bit) {
  return guarded([&] { return read_into(box, bit, &Box::read_bit, channel, "orphy_read_bit"); });
}

extern "C" ORPHY_API orphy_status orphy_set_level(orphy_box* box, int level) {
  // Nothing runs ahead of with_session here, so its own guarded is enough.
  return with_session(box, [&](Session& session) {
    const Outcome outcome = session.box.set_level(level);
    if (outcome == Outcome::refused) return failure(ORPHY_ERR_REFUSED, refused_text("level", level) + " (0..255)");
    return status_of(outcome, session.path);
  });
}

extern "C" ORPHY_API orphy_status orphy_set_volts(orphy_box* box, double volts, int* level_sent) {
  return with_session(box, [&](Session& session) {
    int level = 0;
    const Outcome outcome = session.box.set_volts(volts, &level);
    if (outcome == Outcome::refused) return failure(ORPHY_ERR_REFUSED, refused_text("volts", volts) + " (0..5)");
    // The level is optional for the caller and is stored only after the box has taken the value;
    // on a failure the caller's variable keeps its old content.
    if (outcome == Outcome::done && level_sent != nullptr) *level_sent = level;
    return status_of(outcome, session.path);
  });
}

extern "C" ORPHY_API orphy_status orphy_output_level(orphy_box* box, int* level) {
  return guarded([&] {
    if (level == nullptr) return failure(ORPHY_ERR_ARGUMENT, "orphy_output_level: level must not be NULL");
    return with_session(box, [&](Session& session) {
      *level = session.box.output_level();
      return ORPHY_OK;
    });
  });
}

extern "C" ORPHY_API orphy_status orphy_set_bit(orphy_box* box, int channel, int on) {
  return with_session(box, [&](Session& session) {
    // Any nonzero value switches the output on, so 2 does the same as 1.
    const Outcome outcome = session.box.set_bit(channel, on != 0);
    if (outcome == Outcome::refused)
      return failure(ORPHY_ERR_REFUSED, refused_text("binary output", channel) + " (0..5)");
    return status_of(outcome, session.path);
  });
}

extern "C" ORPHY_API orphy_status orphy_output_bit(orphy_box* box, int channel, int* on) {
  return guarded([&] {
    if (on == nullptr) return failure(ORPHY_ERR_ARGUMENT, "orphy_output_bit: on must not be NULL");
    return with_session(box, [&](Session& session) {
      const std::int32_t bit = session.box.rsb(channel);
      // A negative result stands for a refused channel, so it must be caught before it is stored
      // as a bit.
      if (bit < 0) return failure(ORPHY_ERR_REFUSED, refused_text("binary output", channel) + " (0..5)");
      *on = bit;
      return ORPHY_OK;
    });
  });
}

extern "C" ORPHY_API orphy_status orphy_parse_channel(const char* text, int raw, orphy_channel* channel) {
  return guarded([&] {
    if (text == nullptr || channel == nullptr)
      return failure(ORPHY_ERR_ARGUMENT, "orphy_parse_channel: text and channel must not be NULL");
    // The cast to unsigned char comes first because toupper is undefined for negative values other
    // than EOF, which a plain char above 127 may be.
    const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    // The tests run left to right and stop at the first terminator, so an empty text is not read
    // past its end.
    const bool two_characters = text[0] != '\0' && text[1] != '\0' && text[2] == '\0';
    // "A3" gives 3. A character that is no digit gives a number outside 0 to 9, such as 72 for
    // 'x', and is left to channel_exists.
    const int number = two_characters ? text[1] - '0' : -1;
    // Starts out as a binary input whatever the letter; A replaces the kind, and the letter test
    // below turns away the rest. The raw flag matters for A alone.
    orphy_channel parsed{ORPHY_BINARY_INPUT, number};
    if (letter == 'A') parsed.kind = raw ? ORPHY_ANALOG_RAW : ORPHY_ANALOG_VOLTS;
    if (!two_characters || (letter != 'A' && letter != 'B') || !channel_exists(parsed))
      return failure(ORPHY_ERR_REFUSED, std::string("'") + text + "' is no channel (A0..A7, B0..B5)");
    *channel = parsed;
    return success_or(ORPHY_OK);
  });
}

extern "C" ORPHY_API orphy_status orphy_channel_name(orphy_channel channel, const char** name, const char** unit) {
  return guarded([&] {
    // This check must stay ahead of the table lookups, which index by the channel's number without
    // a bounds check.
    if (!channel_exists(channel)) return failure(ORPHY_ERR_REFUSED, "no such channel");
    // Either pointer may be NULL when the caller wants only the other text.
    if (name != nullptr)
      *name = kind_of(channel) == ORPHY_BINARY_INPUT ? binary_names[static_cast<std::size_t>(channel.number)]
                                                 : analog_names[static_cast<std::size_t>(channel.number)];
    if (unit != nullptr) *unit = kind_of(channel) == ORPHY_ANALOG_VOLTS ? "V" : "";
    return success_or(ORPHY_OK);
  });
}
