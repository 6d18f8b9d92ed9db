/*
 * Points SIGINT and SIGTERM at a handler that notes the signal and asks the running recording to
 * stop. A handler gets no argument for its target, so the recording and the earlier actions are
 * kept file-wide, which allows one live object at a time.
 */
#include <signal.h>

#include <atomic>

#include "app/interrupt_stop.h"

namespace orphy::app {
namespace {

std::atomic<orphy_recording*> running{nullptr};
volatile sig_atomic_t signalled = 0;
// A handler may not wait for a lock the interrupted thread could hold.
static_assert(std::atomic<orphy_recording*>::is_always_lock_free);
struct sigaction previous_int {};
struct sigaction previous_term {};

void stop_recording(int) {
  signalled = 1;
  if (orphy_recording* recording = running.load()) orphy_record_stop(recording);
}

}  // namespace

InterruptStopsRecording::InterruptStopsRecording(orphy_recording* recording) {
  // Stored before the handlers go in, so that the first signal already finds its recording.
  running.store(recording);
  struct sigaction action {};
  action.sa_handler = stop_recording;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, &previous_int);
  sigaction(SIGTERM, &action, &previous_term);
}

InterruptStopsRecording::~InterruptStopsRecording() {
  sigaction(SIGINT, &previous_int, nullptr);
  sigaction(SIGTERM, &previous_term, nullptr);
  running.store(nullptr);
}

bool InterruptStopsRecording::happened() const { return signalled != 0; }

}  // namespace orphy::app
