// The Setup files section of orphy.h: a parsed setup behind an opaque
// pointer, and its application to a recording.
#include <cerrno>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>

#include "lib/last_error.h"
#include "lib/recording/recording_registry.h"
#include "lib/recording/setup_file.h"
#include "lib/sessions/session_call.h"
#include "orphy/orphy.h"

// Owns all the text of a parsed setup. orphy_setup_channel hands out pointers into these strings,
// so they last until orphy_setup_free; the calls between parsing and freeing take the setup as
// const and leave it unchanged.
struct orphy_setup {
  orphy::recording::Setup setup;
};

namespace orphy::lib {
namespace {

// Larger than any setup a person writes; a bigger file is a wrong file.
constexpr std::size_t max_setup_bytes = 1 << 20;

// Shared end of both ways in. `call` is only the prefix of the message: "setup" for text in
// memory, the path for a file.
orphy_status parsed(const char* call, std::string_view text, orphy_setup** setup) {
  // The unique_ptr owns the new setup until parsing succeeds. A refusal or an exception frees it,
  // and *setup keeps the null that both callers stored beforehand.
  auto made = std::make_unique<orphy_setup>();
  if (const recording::Refusal refused = recording::parse_setup(text, made->setup))
    return failure(refused.status, std::string(call) + ": " + refused.reason);
  *setup = made.release();
  return ORPHY_OK;
}

orphy_status null_setup(const char* call) { return failure(ORPHY_ERR_ARGUMENT, std::string(call) + ": setup must not be NULL"); }

}  // namespace
}  // namespace orphy::lib

using namespace orphy::lib;

// The text needs no closing zero, since length alone bounds it. *setup is cleared ahead of the
// later checks, so after a failure it holds null, which orphy_setup_free accepts.
extern "C" ORPHY_API orphy_status orphy_setup_parse(const char* text, size_t length, orphy_setup** setup) {
  return guarded([&] {
    if (setup == nullptr) return failure(ORPHY_ERR_ARGUMENT, "orphy_setup_parse: setup must not be NULL");
    *setup = nullptr;
    if (text == nullptr) return failure(ORPHY_ERR_ARGUMENT, "orphy_setup_parse: text must not be NULL");
    // The limit itself is allowed: 1048576 bytes pass, 1048577 do not.
    if (length > max_setup_bytes) return failure(ORPHY_ERR_ARGUMENT, "orphy_setup_parse: a setup is at most 1 MiB");
    return parsed("setup", std::string_view(text, length), setup);
  });
}

extern "C" ORPHY_API orphy_status orphy_setup_read_file(const char* path, orphy_setup** setup) {
  return guarded([&] {
    if (setup == nullptr) return failure(ORPHY_ERR_ARGUMENT, "orphy_setup_read_file: setup must not be NULL");
    *setup = nullptr;
    if (path == nullptr || *path == '\0') return failure(ORPHY_ERR_ARGUMENT, "orphy_setup_read_file: no path");
    // Binary mode keeps the bytes as they are on disk, so the size test counts real bytes on
    // platforms that translate line ends.
    std::ifstream file(path, std::ios::binary);
    if (!file) return failure(ORPHY_ERR_ARGUMENT, std::string(path) + ": " + std::strerror(errno));
    // One byte more than the limit tells "exactly full" from "too big" without asking for the
    // file's size: a file of 1048576 bytes leaves the last place unused, while a larger one fills
    // the buffer and is refused below with its rest unread.
    std::string text(max_setup_bytes + 1, '\0');
    file.read(text.data(), static_cast<std::streamsize>(text.size()));
    // Only bad() counts as a failure. A file shorter than the buffer ends the read with eofbit and
    // failbit set, which is the normal case here.
    if (file.bad()) return failure(ORPHY_ERR_ARGUMENT, std::string(path) + ": cannot be read");
    // Cuts the zero padding down to what was read; left in, it would reach the parser as part of
    // the text. An empty file becomes "", which the parser refuses as not JSON.
    text.resize(static_cast<std::size_t>(file.gcount()));
    if (text.size() > max_setup_bytes) return failure(ORPHY_ERR_ARGUMENT, std::string(path) + ": larger than 1 MiB, no setup");
    return parsed(path, text, setup);
  });
}

// Null is accepted, as delete ignores it. Name and unit pointers taken from this setup end with
// it. The lambda returns a status only because guarded works on one; it is dropped here.
extern "C" ORPHY_API void orphy_setup_free(orphy_setup* setup) {
  guarded([&] {
    delete setup;
    return ORPHY_OK;
  });
}

extern "C" ORPHY_API orphy_status orphy_setup_channel_count(const orphy_setup* setup, size_t* count) {
  return guarded([&] {
    if (setup == nullptr || count == nullptr) return null_setup("orphy_setup_channel_count");
    *count = setup->setup.channels.size();
    return ORPHY_OK;
  });
}

// Gives one channel in the form orphy_record_set_calibration takes. Name and unit are borrowed
// from the setup, not copied, so the setup must outlive their use.
extern "C" ORPHY_API orphy_status orphy_setup_channel(const orphy_setup* setup, size_t index, orphy_channel* channel,
                                                      orphy_calibration* calibration) {
  return guarded([&] {
    if (setup == nullptr || channel == nullptr || calibration == nullptr) return null_setup("orphy_setup_channel");
    if (index >= setup->setup.channels.size())
      return failure(ORPHY_ERR_REFUSED, "orphy_setup_channel: no channel " + std::to_string(index));
    const orphy::recording::SetupChannel& c = setup->setup.channels[index];
    *channel = c.channel;
    // NULL stands for "not given". For the unit has_unit decides, so a file that gives "" yields
    // "" and one that gives none yields NULL.
    calibration->name = c.name.empty() ? nullptr : c.name.c_str();
    calibration->unit = c.has_unit ? c.unit.c_str() : nullptr;
    calibration->scale = c.scale;
    calibration->offset = c.offset;
    return ORPHY_OK;
  });
}

// Both arrays must have room for two numbers; the [2] in the parameters is not enforced by the
// language.
extern "C" ORPHY_API orphy_status orphy_setup_channel_points(const orphy_setup* setup, size_t index, int* has_points,
                                                             double readings[2], double values[2]) {
  return guarded([&] {
    if (setup == nullptr || has_points == nullptr || readings == nullptr || values == nullptr)
      return null_setup("orphy_setup_channel_points");
    if (index >= setup->setup.channels.size())
      return failure(ORPHY_ERR_REFUSED, "orphy_setup_channel_points: no channel " + std::to_string(index));
    const auto& points = setup->setup.channels[index].points;
    *has_points = points ? 1 : 0;
    // Without points all four numbers are set to 0, so the caller doesn't read leftovers;
    // *has_points tells these from a real point at 0.
    for (std::size_t i = 0; i < 2; ++i) {
      readings[i] = points ? (*points)[i].reading : 0;
      values[i] = points ? (*points)[i].value : 0;
    }
    return ORPHY_OK;
  });
}

// Passes the fields on as parsed, with no defaults filled in: 0 means the file gave none, and an
// infinite duration means until stopped. The parser admits one length at most, so samples and
// duration_seconds are not both set.
extern "C" ORPHY_API orphy_status orphy_setup_schedule(const orphy_setup* setup, double* interval_seconds,
                                                       unsigned long* samples, double* duration_seconds,
                                                       int* keep_volts) {
  return guarded([&] {
    if (setup == nullptr || interval_seconds == nullptr || samples == nullptr || duration_seconds == nullptr ||
        keep_volts == nullptr)
      return null_setup("orphy_setup_schedule");
    *interval_seconds = setup->setup.interval_seconds;
    *samples = setup->setup.samples;
    *duration_seconds = setup->setup.duration_seconds;
    *keep_volts = setup->setup.keep_volts ? 1 : 0;
    return ORPHY_OK;
  });
}

extern "C" ORPHY_API orphy_status orphy_setup_trigger(const orphy_setup* setup, int* has_trigger,
                                                      orphy_trigger* trigger) {
  return guarded([&] {
    if (setup == nullptr || has_trigger == nullptr || trigger == nullptr) return null_setup("orphy_setup_trigger");
    *has_trigger = setup->setup.trigger ? 1 : 0;
    // Written only when the setup has a trigger; otherwise the caller's struct is left alone.
    // channel_index counts the setup's channels, which may be ordered differently from a
    // recording's.
    if (setup->setup.trigger) *trigger = *setup->setup.trigger;
    return ORPHY_OK;
  });
}

extern "C" ORPHY_API orphy_status orphy_setup_action_count(const orphy_setup* setup, size_t* count) {
  return guarded([&] {
    if (setup == nullptr || count == nullptr) return null_setup("orphy_setup_action_count");
    *count = setup->setup.actions.size();
    return ORPHY_OK;
  });
}

extern "C" ORPHY_API orphy_status orphy_setup_action(const orphy_setup* setup, size_t index, orphy_action* action) {
  return guarded([&] {
    if (setup == nullptr || action == nullptr) return null_setup("orphy_setup_action");
    if (index >= setup->setup.actions.size())
      return failure(ORPHY_ERR_REFUSED, "orphy_setup_action: no action " + std::to_string(index));
    *action = setup->setup.actions[index];
    return ORPHY_OK;
  });
}

// Finds the recording and takes its lock once for the whole setup, so no row can run between its
// calibrations, trigger and actions.
extern "C" ORPHY_API orphy_status orphy_setup_apply(const orphy_setup* setup, orphy_recording* recording) {
  return guarded([&] {
    if (setup == nullptr) return null_setup("orphy_setup_apply");
    const std::shared_ptr<RecordingState> state = find_recording(recording);
    if (state == nullptr) return failure(ORPHY_ERR_CLOSED, "orphy_setup_apply: the recording was freed or never started");
    const std::lock_guard guard(state->next_lock);
    // The refusal's reason already names the part at fault, giving messages such as "setup:
    // channels[0]: ...".
    if (const orphy::recording::Refusal refused = orphy::recording::apply_setup(setup->setup, state->engine))
      return failure(refused.status, "setup: " + refused.reason);
    return ORPHY_OK;
  });
}
