// The view's worker threads: a fixed number, each at a lower scheduling
// priority than the recording, so that pages never take the processor
// from a sample; and a bound on the connections they hold or wait for.
#pragma once

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace orphy::view {

// How much lower than the recording's thread the server's threads run
// (POSIX nice steps; Windows: the priority below the caller's, two steps).
inline constexpr int server_niceness = 10;

// The scheduling value for the server, below the calling thread's: a nice
// value on POSIX, a thread priority on Windows.
int server_nice_value();
// Gives the calling thread that value.
void set_this_thread_nice_value(int value);

// A server thread at that value, taking none of the signals that end the
// program (nor, on POSIX, do the threads it makes): they reach the
// program's own thread, and no request is cut short by one.
std::thread start_server_thread(int nice_value, std::function<void()> body);

// What the server's connection handler knows of the connection it is
// handed, on the thread that runs it.
struct ConnectionTurn {
  std::chrono::steady_clock::time_point accepted;  // deadlines count from here, not from its turn
  bool beyond_the_bound = false;  // run at once on the listener's thread: turn it away, never wait
};
const ConnectionTurn& this_connection();

class ServerThreads final : public httplib::TaskQueue {
public:
  // `open_limit`: connections being served plus those waiting for a thread.
  ServerThreads(int count, int nice_value, std::size_t open_limit);
  ~ServerThreads() override;
  void enqueue(std::function<void()> job) override;
  void shutdown() override;

private:
  void work(int nice_value);

  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> jobs_;
  std::size_t busy_ = 0;
  std::size_t open_limit_;
  bool ending_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace orphy::view
