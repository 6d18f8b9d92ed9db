// The Recording section of orphy.h over the engine.
#include <new>
#include <utility>

#include "lib/recording/box_line.h"
#include "lib/recording/record_plan.h"
#include "lib/recording/recording_engine.h"
#include "lib/recording/system_timing.h"
#include "orphy/orphy.h"

struct orphy_recording {
  orphy_recording(orphy_box* box, orphy::recording::Plan plan) : line(box), engine(std::move(plan), line, timing) {}

  orphy::recording::BoxLine line;
  orphy::recording::SystemTiming timing;
  orphy::recording::Engine engine;  // last: its t0 is taken once the rest exists
};

extern "C" orphy_status orphy_record_min_interval(const orphy_channel* channels, size_t channel_count,
                                                  double* seconds) {
  if (!seconds) return ORPHY_ERR_ARGUMENT;
  double shortest = 0;
  const orphy_status status = orphy::recording::min_interval(channels, channel_count, shortest);
  if (status == ORPHY_OK) *seconds = shortest;
  return status;
}

extern "C" orphy_status orphy_record_start(orphy_box* box, const orphy_record_options* options,
                                           orphy_recording** recording) {
  if (!recording) return ORPHY_ERR_ARGUMENT;
  *recording = nullptr;
  if (!box) return ORPHY_ERR_ARGUMENT;
  orphy::recording::Plan plan;
  if (const orphy_status status = orphy::recording::make_plan(options, plan); status != ORPHY_OK) return status;
  try {
    *recording = new orphy_recording(box, std::move(plan));
  } catch (const std::bad_alloc&) {
    return ORPHY_ERR_NO_MEMORY;
  }
  return ORPHY_OK;
}

extern "C" orphy_status orphy_record_next(orphy_recording* recording, orphy_sample* sample) {
  if (!recording || !sample) return ORPHY_ERR_ARGUMENT;
  return recording->engine.next(*sample);
}

extern "C" orphy_status orphy_record_stop(orphy_recording* recording) {
  if (!recording) return ORPHY_ERR_ARGUMENT;
  recording->timing.stop().raise();
  return ORPHY_OK;
}

extern "C" orphy_status orphy_record_get_summary(orphy_recording* recording, orphy_record_summary* summary) {
  if (!recording || !summary) return ORPHY_ERR_ARGUMENT;
  *summary = recording->engine.summary();
  return ORPHY_OK;
}

extern "C" orphy_status orphy_record_ticks(orphy_recording* recording, unsigned long* ticks) {
  if (!recording || !ticks) return ORPHY_ERR_ARGUMENT;
  *ticks = recording->engine.ticks();
  return ORPHY_OK;
}

extern "C" void orphy_record_free(orphy_recording* recording) { delete recording; }

extern "C" orphy_status orphy_record(orphy_box* box, const orphy_record_options* options,
                                     orphy_sample_callback on_sample, void* user, orphy_record_summary* summary) {
  if (!on_sample) return ORPHY_ERR_ARGUMENT;
  orphy_recording* recording = nullptr;
  if (const orphy_status status = orphy_record_start(box, options, &recording); status != ORPHY_OK) return status;
  orphy_sample sample{};
  while (orphy_record_next(recording, &sample) == ORPHY_OK) {
    if (on_sample(&sample, user) != 0) recording->timing.stop().raise();
  }
  if (summary) *summary = recording->engine.summary();
  orphy_record_free(recording);
  return ORPHY_OK;
}
