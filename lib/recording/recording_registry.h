// The recordings that exist. A handle is a token (slot and generation), as a
// box's is: a call with the handle of a freed recording finds nothing and
// gets ORPHY_ERR_CLOSED. The slots and their stop signals are never freed,
// so orphy_record_stop, which may run in a signal handler and may race
// orphy_record_free on another thread, takes no lock and allocates nothing.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>

#include "lib/recording/box_line.h"
#include "lib/recording/recording_engine.h"
#include "lib/recording/stop_signal.h"
#include "lib/recording/system_timing.h"
#include "orphy/orphy.h"

namespace orphy::lib {

struct RecordingSlot;

// One recording: its engine, the box it reads and the slot whose stop ends
// its waits. Shared by the registry and any call in progress on it, so a
// free during orphy_record_next on another thread leaves the engine alive
// until that call returns.
struct RecordingState {
  RecordingState(orphy_box* box, recording::Plan plan, RecordingSlot& slot);
  ~RecordingState();
  RecordingState(const RecordingState&) = delete;
  RecordingState& operator=(const RecordingState&) = delete;

  orphy_box* const box;
  RecordingSlot& slot;
  std::mutex next_lock;                   // one orphy_record_next at a time
  std::mutex summary_lock;                // guards `summary`, copied after each row
  orphy_record_summary summary{};
  std::atomic<bool> box_closed{false};    // orphy_close ran on `box`
  recording::BoxLine line;
  recording::SystemTiming timing;
  recording::Engine engine;  // last: its t0 is taken once the rest exists
};

// A new recording on `box` in a free slot, or ORPHY_ERR_NO_MEMORY.
orphy_status register_recording(orphy_box* box, recording::Plan plan, orphy_recording** handle);
// The live recording of a handle, or nothing.
std::shared_ptr<RecordingState> find_recording(orphy_recording* handle);
// Takes the recording out (its stop raised); nothing when it was not in.
std::shared_ptr<RecordingState> unregister_recording(orphy_recording* handle);
// Async-signal-safe: raises the stop of a live recording. False when the
// handle names none.
bool stop_recording(orphy_recording* handle) noexcept;
// Marks every recording on `box` as ended by its closing and stops it.
void end_recordings_on(orphy_box* box);

}  // namespace orphy::lib
