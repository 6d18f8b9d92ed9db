// The calls that set up a recording's run (calibrations, trigger, output
// actions) and tell what came of them, over the engine of a registered
// recording. Each holds the recording's next lock, so a setting never races
// a row in progress.
#include <algorithm>
#include <mutex>
#include <string>

#include "lib/last_error.h"
#include "lib/recording/calibration.h"
#include "lib/recording/output_action.h"
#include "lib/recording/record_plan.h"
#include "lib/recording/recording_registry.h"
#include "lib/sessions/session_call.h"
#include "orphy/orphy.h"

namespace orphy::lib {
namespace {

// Runs use(engine) under the recording's next lock.
template <typename Use>
orphy_status with_engine(const char* call, orphy_recording* recording, Use use) {
  // The shared_ptr keeps the state, and the mutex inside it, alive until this call ends, even if
  // the recording is freed meanwhile on another thread. It is declared before the guard, so the
  // mutex is unlocked before the last reference can go.
  const std::shared_ptr<RecordingState> state = find_recording(recording);
  // A handle the registry doesn't know ends here, before any lock is taken or engine touched.
  if (state == nullptr) return failure(ORPHY_ERR_CLOSED, std::string(call) + ": the recording was freed or never started");
  // Held until use returns, so a check on the engine and the step that relies on it, such as an
  // index test and the lookup after it, see the same state.
  const std::lock_guard guard(state->next_lock);
  return use(state->engine);
}

// Turns an engine refusal into the C result: its status is kept and its reason is prefixed with
// the name of the call. Meant for a refusal that tests true; an ORPHY_OK one would still be passed
// to failure().
orphy_status refused(const char* call, const recording::Refusal& refusal) {
  return failure(refusal.status, std::string(call) + ": " + refusal.reason);
}

}  // namespace
}  // namespace orphy::lib

using namespace orphy::lib;
using orphy::recording::Engine;

// Works on numbers alone, so it needs neither a recording nor a lock. Only scale and offset are
// written; name and unit stay as the caller left them, and must be set before the struct is used
// as a whole calibration.
extern "C" ORPHY_API orphy_status orphy_calibration_from_points(double reading1, double value1, double reading2,
                                                                double value2, orphy_calibration* calibration) {
  return guarded([&] {
    if (calibration == nullptr)
      return failure(ORPHY_ERR_ARGUMENT, "orphy_calibration_from_points: calibration must not be NULL");
    // line_through writes to these locals first, so a refused pair of points leaves the caller's
    // struct as it was.
    double scale = 0;
    double offset = 0;
    if (const auto refusal = orphy::recording::line_through(reading1, value1, reading2, value2, scale, offset))
      return refused("orphy_calibration_from_points", refusal);
    calibration->scale = scale;
    calibration->offset = offset;
    return ORPHY_OK;
  });
}

extern "C" ORPHY_API orphy_status orphy_record_set_calibration(orphy_recording* recording, size_t index,
                                                               const orphy_calibration* calibration) {
  constexpr const char* call = "orphy_record_set_calibration";
  return guarded([&] {
    if (calibration == nullptr) return failure(ORPHY_ERR_ARGUMENT, std::string(call) + ": calibration must not be NULL");
    return with_engine(call, recording, [&](Engine& engine) {
      // The index is passed on as given; an engine refusal becomes this call's status and message.
      if (const auto refusal = engine.set_calibration(index, *calibration)) return refused(call, refusal);
      return ORPHY_OK;
    });
  });
}

// Tells the name and unit in force for a channel: the calibration's where it has them, else the
// channel's own. Pointers taken from the calibration's strings hold only while those strings stay
// unchanged, so copy the text to keep it past a later setting or the recording's end.
extern "C" ORPHY_API orphy_status orphy_record_column(orphy_recording* recording, size_t index, const char** name,
                                                      const char** unit) {
  constexpr const char* call = "orphy_record_column";
  return guarded([&] {
    if (name == nullptr || unit == nullptr)
      return failure(ORPHY_ERR_ARGUMENT, std::string(call) + ": name and unit must not be NULL");
    return with_engine(call, recording, [&](Engine& engine) {
      // Must come before the lookups below, which use the index directly. With 3 channels, 2 is
      // the last index accepted.
      if (index >= engine.channel_count())
        return failure(ORPHY_ERR_REFUSED, std::string(call) + ": no channel " + std::to_string(index));
      const char* own_name = nullptr;
      const char* own_unit = nullptr;
      orphy_channel_name(engine.channel(index), &own_name, &own_unit);
      // Name and unit show absence differently. An empty name falls back to the channel's own,
      // while has_unit decides for the unit, so a unit set to "" is reported as "" and does not
      // bring the channel's own unit back.
      const orphy::recording::Calibration& calibration = engine.calibration(index);
      *name = calibration.name.empty() ? own_name : calibration.name.c_str();
      *unit = calibration.has_unit ? calibration.unit.c_str() : own_unit;
      return ORPHY_OK;
    });
  });
}

extern "C" ORPHY_API orphy_status orphy_record_set_trigger(orphy_recording* recording, const orphy_trigger* trigger) {
  constexpr const char* call = "orphy_record_set_trigger";
  return guarded([&] {
    if (trigger == nullptr) return failure(ORPHY_ERR_ARGUMENT, std::string(call) + ": trigger must not be NULL");
    return with_engine(call, recording, [&](Engine& engine) {
      // The engine judges the trigger against the channels it records, so channel_index counts
      // those and not the channels of a setup file.
      if (const auto refusal = engine.set_trigger(*trigger)) return refused(call, refusal);
      return ORPHY_OK;
    });
  });
}

extern "C" ORPHY_API orphy_status orphy_record_add_action(orphy_recording* recording, const orphy_action* action) {
  constexpr const char* call = "orphy_record_add_action";
  return guarded([&] {
    if (action == nullptr) return failure(ORPHY_ERR_ARGUMENT, std::string(call) + ": action must not be NULL");
    return with_engine(call, recording, [&](Engine& engine) {
      if (const auto refusal = engine.add_action(*action)) return refused(call, refusal);
      return ORPHY_OK;
    });
  });
}

// Works out the shortest usable interval before any recording exists, hence no handle and no lock.
// actions may be NULL when action_count is 0, and the result is then the scan time alone. *seconds
// is written only once every action has passed.
extern "C" ORPHY_API orphy_status orphy_record_min_interval_with_actions(const orphy_channel* channels,
                                                                         size_t channel_count,
                                                                         const orphy_action* actions,
                                                                         size_t action_count, double* seconds) {
  constexpr const char* call = "orphy_record_min_interval_with_actions";
  return guarded([&] {
    if (seconds == nullptr || (actions == nullptr && action_count > 0))
      return failure(ORPHY_ERR_ARGUMENT, std::string(call) + ": seconds, and actions when counted, must not be NULL");
    double scan = 0;
    const orphy_status status = orphy::recording::min_interval(channels, channel_count, scan);
    // min_interval tells its failures apart by status: REFUSED is reported as a channel that
    // doesn't exist, any other failure as a wrong number of channels.
    if (status == ORPHY_ERR_REFUSED) return failure(status, std::string(call) + ": a channel does not exist (A0..A7, B0..B5)");
    if (status != ORPHY_OK) return failure(status, std::string(call) + ": 1 to 16 channels");
    double shortest = scan;
    for (size_t i = 0; i < action_count; ++i) {
      // The value is checked before the interval is asked for, and the message gives the action's
      // position, as in "actions[2]: ...".
      if (const auto refusal = orphy::recording::check_action_value(actions[i]))
        return failure(refusal.status, std::string(call) + ": actions[" + std::to_string(i) + "]: " + refusal.reason);
      // Each action is measured against the bare scan, not the running maximum, so their order
      // doesn't matter. The largest need wins and nothing is summed: with a scan of 0.1 s and
      // actions needing 0.2 s and 0.15 s, the result is 0.2 s.
      shortest = std::max(shortest, orphy::recording::interval_for_action(scan, actions[i]));
    }
    *seconds = shortest;
    return ORPHY_OK;
  });
}

// Reports on one action by its index. elapsed_seconds and result may be NULL when the caller
// doesn't want them; done may not.
extern "C" ORPHY_API orphy_status orphy_record_action_done(orphy_recording* recording, size_t index, int* done,
                                                           double* elapsed_seconds, orphy_status* result) {
  constexpr const char* call = "orphy_record_action_done";
  return guarded([&] {
    if (done == nullptr) return failure(ORPHY_ERR_ARGUMENT, std::string(call) + ": done must not be NULL");
    return with_engine(call, recording, [&](Engine& engine) {
      // With 2 actions added the valid indexes are 0 and 1; index 2 gives "no action 2 (2 added)".
      if (index >= engine.action_count())
        return failure(ORPHY_ERR_REFUSED, std::string(call) + ": no action " + std::to_string(index) + " (" +
                                              std::to_string(engine.action_count()) + " added)");
      const orphy::recording::ActionOutcome& outcome = engine.action_outcome(index);
      *done = outcome.done ? 1 : 0;
      // Reads 0 until the action is done, so 0 means a time only together with *done.
      if (elapsed_seconds != nullptr) *elapsed_seconds = outcome.done ? outcome.elapsed_seconds : 0;
      // Copied whether or not the action is done, so read it together with *done.
      if (result != nullptr) *result = outcome.result;
      return ORPHY_OK;
    });
  });
}

// Hands out the engine's own array without copying it. The lock covers fetching the pointer, not
// the reads the caller makes through it afterwards.
extern "C" ORPHY_API orphy_status orphy_record_sample_volts(orphy_recording* recording, const double** readings) {
  constexpr const char* call = "orphy_record_sample_volts";
  return guarded([&] {
    if (readings == nullptr) return failure(ORPHY_ERR_ARGUMENT, std::string(call) + ": readings must not be NULL");
    return with_engine(call, recording, [&](Engine& engine) {
      *readings = engine.readings();
      return ORPHY_OK;
    });
  });
}

// The text belongs to the engine's string and holds until that string changes. A row without a
// note gives "", not NULL.
extern "C" ORPHY_API orphy_status orphy_record_row_note(orphy_recording* recording, const char** note) {
  constexpr const char* call = "orphy_record_row_note";
  return guarded([&] {
    if (note == nullptr) return failure(ORPHY_ERR_ARGUMENT, std::string(call) + ": note must not be NULL");
    return with_engine(call, recording, [&](Engine& engine) {
      *note = engine.note().c_str();
      return ORPHY_OK;
    });
  });
}
