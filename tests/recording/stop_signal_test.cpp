// The production wait: a stop from another thread or from a signal handler
// ends it at once instead of at its deadline.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/time.h>

#include <chrono>
#include <thread>

#include "lib/recording/system_timing.h"

namespace orphy::recording {
namespace {

// A signal handler receives just the signal number, so the object to stop reaches it through this
// global, which must be set before the alarm is armed.
SystemTiming* alarm_target = nullptr;
void raise_stop(int) { alarm_target->stop().raise(); }

TEST(StopSignal, AStopFromAnotherThreadEndsALongWait) {
  SystemTiming timing;
  const double start = timing.monotonic_seconds();
  std::thread stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    timing.stop().raise();
  });
  // False means stopped, true means the deadline came. EXPECT lets the test go on to join();
  // destroying a thread that is still joinable would end the program.
  EXPECT_FALSE(timing.wait_until(start + 60.0));
  stopper.join();
  EXPECT_LT(timing.monotonic_seconds() - start, 30.0) << "the wait ran on instead of ending";
  EXPECT_TRUE(timing.stop_requested());
  EXPECT_FALSE(timing.wait_until(start)) << "a raised stop stays raised";
}

TEST(StopSignal, AStopFromASignalHandlerEndsALongWait) {
  SystemTiming timing;
  alarm_target = &timing;
  struct sigaction action {};
  action.sa_handler = raise_stop;
  sigemptyset(&action.sa_mask);
  struct sigaction previous {};
  // The handler goes in before the timer starts, because an unhandled SIGALRM kills the process.
  // The timer's interval stays zero, so it fires once.
  ASSERT_EQ(sigaction(SIGALRM, &action, &previous), 0);
  itimerval in_50_ms{};
  in_50_ms.it_value.tv_usec = 50000;
  setitimer(ITIMER_REAL, &in_50_ms, nullptr);
  const double start = timing.monotonic_seconds();
  EXPECT_FALSE(timing.wait_until(start + 60.0));
  EXPECT_LT(timing.monotonic_seconds() - start, 30.0);
  sigaction(SIGALRM, &previous, nullptr);
}

// The other half of the rule: an undisturbed wait returns true and must not come back early.
TEST(StopSignal, WithoutAStopTheWaitEndsOnItsDeadlineNotBefore) {
  SystemTiming timing;
  const double deadline = timing.monotonic_seconds() + 0.02;
  EXPECT_TRUE(timing.wait_until(deadline));
  EXPECT_GE(timing.monotonic_seconds(), deadline);
}

}  // namespace
}  // namespace orphy::recording
