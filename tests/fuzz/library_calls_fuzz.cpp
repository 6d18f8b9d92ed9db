// Any sequence of liborphy calls with any arguments, on a scripted line whose
// box replies anything at any time, hangs up, or refuses to open: every call
// returns a known status, writes its out-parameters only when it returns
// ORPHY_OK, leaves the last error empty exactly then, sends only well-formed
// commands and nothing at all when it refuses; a closed or NULL box is
// ORPHY_ERR_CLOSED whatever the call; what a box reports of its outputs is
// what was last set on it.
//
// Input: a stream of calls, each an operation byte and its argument bytes
// (see run_call); reply pieces are taken from the input as calls need them.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "orphy/orphy.h"
#include "serial/port_backend.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/support/fake_line.h"

namespace {

using orphy::testing::FakeLine;

class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool empty() const { return at_ >= size_; }
  std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
  std::int32_t int32() {
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value = (value << 8) | byte();
    return static_cast<std::int32_t>(value);
  }
  // Mostly small numbers around the accepted ones, sometimes any.
  int small_or_any() {
    const std::uint8_t pick = byte();
    return pick < 224 ? static_cast<int>(pick % 12) - 2 : int32();
  }
  double real() {
    std::uint64_t bits = 0;
    for (int i = 0; i < 8; ++i) bits = (bits << 8) | byte();
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
  }
  std::string text(std::size_t most) {
    const std::size_t length = std::min<std::size_t>(byte() % (most + 1), size_ - std::min(at_, size_));
    std::string bytes(reinterpret_cast<const char*>(data_) + at_, length);
    at_ += length;
    return bytes;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

constexpr int slots = 3;

// What the fuzzer knows of each box it opened.
struct Slot {
  orphy_box* box = nullptr;
  bool open = false;
  std::optional<int> level;      // last level that a set returned ORPHY_OK for
  std::optional<int> bits[ORPHY_BINARY_OUTPUTS];
};

std::string last_error() {
  const std::size_t length = orphy_last_error(nullptr, 0);
  std::string text(length, '\0');
  FUZZ_CHECK(orphy_last_error(text.data(), length + 1) == length);
  FUZZ_CHECK(std::strlen(text.c_str()) == length);
  return text;
}

// Every command the library may put on the line.
bool well_formed(std::string_view command) {
  auto digit_in = [](char c, char last) { return c >= '0' && c <= last; };
  auto starts = [&](std::string_view prefix) { return command.substr(0, prefix.size()) == prefix; };
  if (starts("XEA ")) return command.size() == 5 && digit_in(command[4], '7');
  for (const std::string_view bit_command : {"XEBIT ", "XSBIT ", "XRBIT "})
    if (starts(bit_command)) return command.size() == 7 && digit_in(command[6], '5');
  if (starts("XSA ")) {
    const std::string_view digits = command.substr(4);
    if (digits.empty() || digits.size() > 3) return false;
    for (const char c : digits)
      if (!digit_in(c, '9')) return false;
    return std::stoi(std::string(digits)) <= 255;
  }
  return false;
}

void check_written(const std::string& written) {
  std::size_t start = 0;
  for (std::size_t cr = written.find('\r'); cr != std::string::npos; cr = written.find('\r', start)) {
    FUZZ_CHECK(well_formed(std::string_view(written).substr(start, cr - start)));
    start = cr + 1;
  }
  FUZZ_CHECK(start == written.size());  // every command ends with its CR
}

bool known(orphy_status status) { return status >= ORPHY_OK && status <= ORPHY_ERR_TOO_SMALL; }

// Statuses of calls that did nothing at all.
bool nothing_done(orphy_status status) {
  return status == ORPHY_ERR_REFUSED || status == ORPHY_ERR_CLOSED || status == ORPHY_ERR_ARGUMENT;
}

// A set that failed on the line may or may not have changed what the driver
// remembers: from then on the fuzzer does not know the level.
void forget_level_unless_refused(Slot& slot, orphy_status status) {
  if (status != ORPHY_OK && !nothing_done(status)) slot.level.reset();
}

class Session {
 public:
  Session(FakeLine& line, Input& input) : line_(line), input_(input) {}

  void run_call() {
    const std::uint8_t operation = input_.byte();
    Slot& slot = slots_[input_.byte() % slots];
    orphy_box* const box = input_.byte() < 16 ? nullptr : slot.box;
    const bool usable = box != nullptr && slot.open;
    queue_reply();
    const std::size_t written_before = line_.written().size();
    orphy_status status = ORPHY_OK;
    bool talks = false;  // the call may send a command when it succeeds

    switch (operation % 15) {
      case 0: {  // open into the slot (leaking nothing: an open slot is closed first)
        if (slot.open) FUZZ_CHECK(orphy_close(slot.box) == ORPHY_OK);
        slot = Slot{};
        const std::uint8_t pick = input_.byte();
        std::string name = pick % 4 == 0 ? "Com2:" : pick % 4 == 1 ? std::string(300, 'x') : input_.text(12);
        if (pick & 0x80) line_.set_open_error(static_cast<orphy::PortOpenError>(input_.byte() % 6));
        orphy_box* opened = reinterpret_cast<orphy_box*>(&slot);  // must become NULL on failure
        status = orphy_open(pick % 8 == 7 ? nullptr : name.c_str(), &opened);
        line_.set_open_error(orphy::PortOpenError::none);
        FUZZ_CHECK((status == ORPHY_OK) == (opened != nullptr));
        if (status == ORPHY_OK) {
          slot.box = opened;
          slot.open = true;
        }
        break;
      }
      case 1:
        status = orphy_close(box);
        // NULL is a harmless no-op, as free(NULL) is; a box closed before is refused.
        FUZZ_CHECK(status == (usable || box == nullptr ? ORPHY_OK : ORPHY_ERR_CLOSED));
        if (usable) slot.open = false;
        break;
      case 2:
        status = orphy_reopen(box);
        break;
      case 3: {
        double volts = -1234.5;
        const int channel = input_.small_or_any();
        status = orphy_read_volts(box, channel, input_.byte() < 8 ? nullptr : &volts);
        talks = true;
        FUZZ_CHECK(status == ORPHY_OK ? std::isfinite(volts) : volts == -1234.5);
        break;
      }
      case 4: {
        int count = -4321;
        status = orphy_read_raw(box, input_.small_or_any(), &count);
        talks = true;
        if (status != ORPHY_OK) FUZZ_CHECK(count == -4321);
        break;
      }
      case 5: {
        int bit = -7;
        status = orphy_read_bit(box, input_.small_or_any(), &bit);
        talks = true;
        FUZZ_CHECK(status == ORPHY_OK ? (bit == 0 || bit == 1) : bit == -7);
        break;
      }
      case 6: {
        // Mostly around 0..255 (a step past either end), sometimes any int.
        const int level = input_.byte() < 200 ? static_cast<int>(input_.byte()) + input_.byte() % 5 - 2 : input_.int32();
        status = orphy_set_level(box, level);
        talks = true;
        if (status == ORPHY_OK) slot.level = level;
        forget_level_unless_refused(slot, status);
        break;
      }
      case 7: {
        const double volts = input_.byte() < 128 ? input_.byte() / 40.0 - 0.5 : input_.real();
        int sent = -9;
        status = orphy_set_volts(box, volts, input_.byte() < 8 ? nullptr : &sent);
        talks = true;
        if (status == ORPHY_OK) {
          FUZZ_CHECK(volts >= 0 && volts <= 5);
          if (sent != -9) FUZZ_CHECK(sent >= 0 && sent <= 255 && std::fabs(sent - volts * 51.0) <= 0.5 + 1e-9);
          slot.level = sent != -9 ? std::optional<int>(sent) : std::nullopt;
        } else {
          FUZZ_CHECK(sent == -9);
          forget_level_unless_refused(slot, status);
        }
        break;
      }
      case 8: {
        const int channel = input_.small_or_any();
        const int on = input_.small_or_any();
        status = orphy_set_bit(box, channel, on);
        talks = true;
        if (status == ORPHY_OK) slot.bits[channel] = on != 0;
        else if (!nothing_done(status) && channel >= 0 && channel < ORPHY_BINARY_OUTPUTS) slot.bits[channel].reset();
        break;
      }
      case 9: {
        int level = -3;
        status = orphy_output_level(box, &level);
        if (status == ORPHY_OK) {
          FUZZ_CHECK(level >= 0 && level <= 255);
          if (slot.level) FUZZ_CHECK(level == *slot.level);
        } else {
          FUZZ_CHECK(level == -3);
        }
        break;
      }
      case 10: {
        const int channel = input_.small_or_any();
        int on = -3;
        status = orphy_output_bit(box, channel, &on);
        if (status == ORPHY_OK) {
          FUZZ_CHECK(channel >= 0 && channel < ORPHY_BINARY_OUTPUTS && (on == 0 || on == 1));
          if (slot.bits[channel]) FUZZ_CHECK(on == *slot.bits[channel]);
        } else {
          FUZZ_CHECK(on == -3);
        }
        break;
      }
      case 11: {
        const std::string text = input_.text(4);
        orphy_channel channel{ORPHY_BINARY_INPUT, -99};
        status = orphy_parse_channel(text.c_str(), input_.byte() & 1, &channel);
        if (status == ORPHY_OK) {
          const char* name = nullptr;
          FUZZ_CHECK(orphy_channel_name(channel, &name, nullptr) == ORPHY_OK);
          FUZZ_CHECK(strcasecmp(name, text.c_str()) == 0);
        } else {
          FUZZ_CHECK(channel.number == -99);
        }
        break;
      }
      case 12: {
        const orphy_channel channel{static_cast<orphy_channel_kind>(input_.small_or_any()), input_.small_or_any()};
        const char* name = nullptr;
        const char* unit = nullptr;
        status = orphy_channel_name(channel, &name, &unit);
        FUZZ_CHECK(status == ORPHY_OK ? name != nullptr && unit != nullptr && std::strlen(name) == 2
                                      : name == nullptr && unit == nullptr);
        break;
      }
      case 13: {
        const char* path = nullptr;
        status = orphy_port_path(box, input_.byte() < 8 ? nullptr : &path);
        FUZZ_CHECK((status == ORPHY_OK) == (path != nullptr));
        break;
      }
      default:
        line_.hang_up();
        return;
    }

    FUZZ_CHECK(known(status));
    // A box that is NULL or closed is closed for every call that takes one,
    // but for closing NULL, which does nothing.
    const bool takes_box = (operation % 15 >= 1 && operation % 15 <= 10) || operation % 15 == 13;
    const bool closes_null = operation % 15 == 1 && box == nullptr;
    if (takes_box && !usable && !closes_null && status != ORPHY_ERR_ARGUMENT) FUZZ_CHECK(status == ORPHY_ERR_CLOSED);
    FUZZ_CHECK((status == ORPHY_OK) == last_error().empty());
    const std::string written = line_.written().substr(written_before);
    if (!talks || nothing_done(status)) FUZZ_CHECK(written.empty());
  }

  void close_all() {
    for (Slot& slot : slots_)
      if (slot.open) FUZZ_CHECK(orphy_close(slot.box) == ORPHY_OK);
    check_written(line_.written());
  }

 private:
  // A piece of reply that arrives some time after now, taken from the input.
  void queue_reply() {
    const std::uint8_t delay = input_.byte();
    if (delay >= 0xC0) return;
    // No empty pieces: the scripted line would wake a wait with nothing to read.
    if (std::string piece = input_.text(14); !piece.empty()) line_.arrive(std::move(piece), delay * 0.01);
  }

  FakeLine& line_;
  Input& input_;
  Slot slots_[slots];
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  orphy::fuzz::current_input = std::string_view(reinterpret_cast<const char*>(data), size);
  FakeLine line;
  Input input(data, size);
  Session session(line, input);
  for (int calls = 0; calls < 64 && !input.empty(); ++calls) session.run_call();
  session.close_all();
  return 0;
}
