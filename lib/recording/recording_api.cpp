// The Recording section of orphy.h over the engine. Handles are tokens of
// the recording registry; every call but orphy_record_stop runs guarded
// (its last error set, nothing thrown across).
#include <cstdio>
#include <string>
#include <utility>

#include "lib/last_error.h"
#include "lib/recording/record_plan.h"
#include "lib/recording/recording_registry.h"
#include "lib/sessions/session_call.h"
#include "orphy/orphy.h"

namespace orphy::lib {
namespace {

// The answer for a handle the registry does not find.
orphy_status freed() { return failure(ORPHY_ERR_CLOSED, "the recording was freed or never started"); }

std::string seconds_text(double seconds) {
  char text[32];
  // Six significant digits without trailing zeros: 2.0 reads "2", 0.112 reads "0.112".
  std::snprintf(text, sizeof text, "%g", seconds);
  return text;
}

// Why make_plan refused the options, in words.
orphy_status refused_plan(orphy_status status, const orphy_record_options& options) {
  switch (status) {
    case ORPHY_ERR_INTERVAL_TOO_SHORT: {
      double shortest = 0;
      // make_plan gives back only a status, so the figure is worked out again for the text. One
      // volts channel gives 0.112 s. The channels passed this same check there, or the status
      // would be another one.
      recording::min_interval(options.channels, options.channel_count, shortest);
      return failure(status, "orphy_record_start: every " + seconds_text(options.interval_seconds) +
                                 " s is shorter than one scan of these channels (" + seconds_text(shortest) + " s)");
    }
    case ORPHY_ERR_REFUSED:
      return failure(status, "orphy_record_start: a channel does not exist (A0..A7, B0..B5)");
    default:
      return failure(status, "orphy_record_start: options refused: 1 to 16 channels, a finite interval above 0, "
                             "exactly one of samples and duration");
  }
}

// "no trigger within 30 s: A0 never rose through 2.5 V"
std::string no_trigger_text(const recording::Engine& engine) {
  // Dereferenced without a test: the engine reports ORPHY_ERR_NO_TRIGGER only from its wait for a
  // trigger, which it enters only when one is set.
  const recording::Trigger& trigger = *engine.trigger();
  const char* name = nullptr;
  const char* unit = nullptr;
  orphy_channel_name(engine.channel(trigger.index), &name, &unit);
  const recording::Calibration& calibration = engine.calibration(trigger.index);
  if (!calibration.name.empty()) name = calibration.name.c_str();
  // The unit has a flag of its own, so a calibration can replace the channel's unit with an empty
  // one; the text then ends after the level, with no space.
  if (calibration.has_unit) unit = calibration.unit.c_str();
  return "no trigger within " + seconds_text(trigger.timeout_seconds) + " s: " + name + " never " +
         (trigger.rising ? "rose" : "fell") + " through " + seconds_text(trigger.level) + (*unit ? " " : "") + unit;
}

// Shared by orphy_record_start and orphy_record. The handle is nulled before the other checks, so
// a failed start leaves no stale one behind. No channel is read for the recording here: the engine
// takes its time zero at the first call to next, which leaves room to set calibrations, a trigger
// and actions in between.
orphy_status start(orphy_box* box, const orphy_record_options* options, orphy_recording** recording) {
  if (recording == nullptr) return failure(ORPHY_ERR_ARGUMENT, "orphy_record_start: recording must not be NULL");
  *recording = nullptr;
  if (box == nullptr) return failure(ORPHY_ERR_ARGUMENT, "orphy_record_start: box must not be NULL");
  if (options == nullptr) return failure(ORPHY_ERR_ARGUMENT, "orphy_record_start: options must not be NULL");
  recording::Plan plan;
  if (const orphy_status status = recording::make_plan(options, plan); status != ORPHY_OK)
    return refused_plan(status, *options);
  // Nothing to record from a box that is gone.
  if (const orphy_status open = with_session(box, [](Session&) { return ORPHY_OK; }); open != ORPHY_OK) return open;
  // The plan is moved from here and must not be used afterwards.
  const orphy_status status = register_recording(box, std::move(plan), recording);
  if (status == ORPHY_ERR_NO_MEMORY) return failure(status, "orphy_record_start: too many recordings at once");
  return status;
}

// Takes one row from the engine and puts words to the statuses that end a run. The sample's values
// and statuses point into the engine's own vectors, so they hold only until the next call on this
// recording, and a caller who wants to keep them must copy them.
orphy_status next(orphy_recording* recording, orphy_sample* sample) {
  if (recording == nullptr || sample == nullptr)
    return failure(ORPHY_ERR_ARGUMENT, "orphy_record_next: recording and sample must not be NULL");
  const std::shared_ptr<RecordingState> state = find_recording(recording);
  if (state == nullptr) return freed();
  // Held through the wait for the deadline and the scan, so threads sharing a handle take turns.
  // It also covers the engine reads in no_trigger_text below.
  const std::lock_guard guard(state->next_lock);
  orphy_status status = state->engine.next(*sample);
  {
    // Taken inside next_lock and held only for the copy. The copy is made whatever the status, so
    // the final call also brings in the ticks skipped at the end and the early-stop mark.
    const std::lock_guard summary_guard(state->summary_lock);
    state->summary = state->engine.summary();
  }
  // The engine sees only that it was told to stop; box_closed tells a closed box from a stop the
  // caller asked for.
  if (status == ORPHY_ERR_STOPPED && state->box_closed.load()) status = ORPHY_ERR_CLOSED;
  if (status == ORPHY_ERR_CLOSED) return failure(status, "the box was closed during the recording");
  if (status == ORPHY_ERR_NO_TRIGGER) return failure(status, no_trigger_text(state->engine));
  if (status == ORPHY_ERR_STOPPED) return failure(status, "the recording has ended");
  return status;
}

// The recording's summary, copied under its lock: a call in progress on
// another thread does not hold it up.
template <typename Use>
orphy_status with_recording(orphy_recording* recording, Use use) {
  const std::shared_ptr<RecordingState> state = find_recording(recording);
  if (state == nullptr) return freed();
  // Runs with no lock held: a callback that needs one takes it itself. The shared pointer keeps
  // the state alive until it returns.
  return use(*state);
}

}  // namespace
}  // namespace orphy::lib

using namespace orphy::lib;

extern "C" ORPHY_API orphy_status orphy_record_min_interval(const orphy_channel* channels, size_t channel_count,
                                                            double* seconds) {
  return guarded([&] {
    if (seconds == nullptr) return failure(ORPHY_ERR_ARGUMENT, "orphy_record_min_interval: seconds must not be NULL");
    double shortest = 0;
    const orphy_status status = orphy::recording::min_interval(channels, channel_count, shortest);
    if (status == ORPHY_ERR_REFUSED) return failure(status, "a channel does not exist (A0..A7, B0..B5)");
    if (status != ORPHY_OK) return failure(status, "1 to 16 channels");
    *seconds = shortest;
    return ORPHY_OK;
  });
}

extern "C" ORPHY_API orphy_status orphy_record_start(orphy_box* box, const orphy_record_options* options,
                                                     orphy_recording** recording) {
  return guarded([&] { return start(box, options, recording); });
}

extern "C" ORPHY_API orphy_status orphy_record_next(orphy_recording* recording, orphy_sample* sample) {
  return guarded([&] { return next(recording, sample); });
}

// Async-signal-safe: no lock, no allocation, and the last error untouched.
extern "C" ORPHY_API orphy_status orphy_record_stop(orphy_recording* recording) {
  if (recording == nullptr) return ORPHY_ERR_ARGUMENT;
  return stop_recording(recording) ? ORPHY_OK : ORPHY_ERR_CLOSED;
}

extern "C" ORPHY_API orphy_status orphy_record_get_summary(orphy_recording* recording,
                                                           orphy_record_summary* summary) {
  return guarded([&] {
    if (recording == nullptr || summary == nullptr)
      return failure(ORPHY_ERR_ARGUMENT, "orphy_record_get_summary: recording and summary must not be NULL");
    return with_recording(recording, [&](RecordingState& state) {
      // Waits at most for the short copy in next, never for a row. The figures are those of the
      // last orphy_record_next that got through the engine.
      const std::lock_guard guard(state.summary_lock);
      *summary = state.summary;
      return ORPHY_OK;
    });
  });
}

extern "C" ORPHY_API orphy_status orphy_record_ticks(orphy_recording* recording, unsigned long* ticks) {
  return guarded([&] {
    if (recording == nullptr || ticks == nullptr)
      return failure(ORPHY_ERR_ARGUMENT, "orphy_record_ticks: recording and ticks must not be NULL");
    return with_recording(recording, [&](RecordingState& state) {
      *ticks = state.engine.ticks();
      return ORPHY_OK;
    });
  });
}

extern "C" ORPHY_API void orphy_record_free(orphy_recording* recording) {
  // With no status to return, a second free of the same handle shows only in the last error. Null
  // does nothing.
  guarded([&] {
    if (recording == nullptr) return ORPHY_OK;
    // A call in progress on another thread keeps the engine until it returns.
    return unregister_recording(recording) == nullptr ? freed() : ORPHY_OK;
  });
}

// A whole recording in one call, on the caller's thread: start, rows to the callback, summary,
// free. The handle stays inside, so a nonzero return from the callback is the way to stop from
// there. The sample is reused, so its pointers are good only during the callback.
extern "C" ORPHY_API orphy_status orphy_record(orphy_box* box, const orphy_record_options* options,
                                               orphy_sample_callback on_sample, void* user,
                                               orphy_record_summary* summary) {
  return guarded([&] {
    if (on_sample == nullptr) return failure(ORPHY_ERR_ARGUMENT, "orphy_record: on_sample must not be NULL");
    orphy_recording* recording = nullptr;
    if (const orphy_status status = start(box, options, &recording); status != ORPHY_OK) return status;
    orphy_sample sample{};
    orphy_status status = ORPHY_OK;
    while ((status = next(recording, &sample)) == ORPHY_OK) {
      // The loop is not left here: the following next sees the stop, marks the summary as stopped
      // early and ends the loop. Asked for on the last row, the stop changes nothing, because the
      // engine tests for the end of the run first.
      if (on_sample(&sample, user) != 0) stop_recording(recording);
    }
    // Filled however the run ended, but not when start failed. It must come before
    // unregister_recording, after which the handle is no longer found.
    if (summary != nullptr) with_recording(recording, [&](RecordingState& state) {
        *summary = state.summary;
        return ORPHY_OK;
      });
    unregister_recording(recording);
    // Its course run or stopped by the callback: done. A closed box says so.
    return status == ORPHY_ERR_STOPPED ? ORPHY_OK : status;
  });
}
