// The view's worker threads: a fixed number, each at a lower scheduling
// priority than the recording, so that pages never take the processor
// from a sample.
#pragma once

#include <httplib.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace orphy::view {

// How much lower than the recording's thread the server's threads run.
inline constexpr int server_niceness = 10;

// The nice value for the server: the calling thread's plus server_niceness.
int server_nice_value();
// Gives the calling thread that nice value.
void set_this_thread_nice_value(int value);

class ServerThreads final : public httplib::TaskQueue {
public:
  ServerThreads(int count, int nice_value);
  ~ServerThreads() override;
  void enqueue(std::function<void()> job) override;
  void shutdown() override;

private:
  void work(int nice_value);

  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> jobs_;
  bool ending_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace orphy::view
