/*
 * Runs the server's connection jobs on a fixed set of threads, first come first served. enqueue
 * notes the time of acceptance and queues the job, or runs it at once on the caller's thread when
 * the bound is reached. Either way `current` is set on the running thread before the job, which
 * reads it through this_connection.
 */
#include "app/view/server_threads.h"

namespace orphy::view {
namespace {

thread_local ConnectionTurn current;

}  // namespace

const ConnectionTurn& this_connection() { return current; }

ServerThreads::ServerThreads(int count, int nice_value, std::size_t open_limit) : open_limit_(open_limit) {
  for (int i = 0; i < count; ++i) threads_.emplace_back([this, nice_value] { work(nice_value); });
}

ServerThreads::~ServerThreads() { shutdown(); }

void ServerThreads::enqueue(std::function<void()> job) {
  const auto accepted = std::chrono::steady_clock::now();
  {
    std::lock_guard lock(mutex_);
    // Waiting and running jobs count together; work moves a job from one to the other under the
    // same lock, so none is missed.
    if (jobs_.size() + busy_ < open_limit_) {
      jobs_.push_back([job = std::move(job), accepted] {
        current = {accepted, false};
        job();
      });
      ready_.notify_one();
      return;
    }
  }
  current = {accepted, true};
  job();
  // The caller's thread goes on to other work, so its mark is cleared.
  current = {};
}

// May run twice, as the destructor calls it again: threads already joined are passed over.
void ServerThreads::shutdown() {
  {
    std::lock_guard lock(mutex_);
    ending_ = true;
  }
  ready_.notify_all();
  for (auto& thread : threads_)
    if (thread.joinable()) thread.join();
}

void ServerThreads::work(int nice_value) {
  set_this_thread_nice_value(nice_value);
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock lock(mutex_);
      ready_.wait(lock, [this] { return ending_ || !jobs_.empty(); });
      // Connections already accepted are still answered before the end.
      if (jobs_.empty()) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
      ++busy_;
    }
    job();
    std::lock_guard lock(mutex_);
    --busy_;
  }
}

}  // namespace orphy::view
