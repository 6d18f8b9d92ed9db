// One recording of the lab, run by the program in its own thread: the page
// only watches it, so closing or reloading a page loses nothing.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "app/lab/lab_setup.h"
#include "app/view/row_store.h"
#include "orphy/orphy.h"

namespace orphy::lab {

class LabRecording {
 public:
  LabRecording(int id, RecordPlan plan);
  ~LabRecording();  // stops and waits for the thread
  LabRecording(const LabRecording&) = delete;
  LabRecording& operator=(const LabRecording&) = delete;

  // Starts the engine on `box` (which must stay open until finished()) and
  // the thread; returns why it cannot, or "".
  std::string start(orphy_box* box);
  // Ends it after the row in progress; any thread.
  void stop();
  void wait();

  int id() const { return id_; }
  const RecordPlan& plan() const { return plan_; }
  // Random per recording: a page tells one recording from the next by it.
  const std::string& session() const { return session_; }
  double started_wall_seconds() const { return started_wall_; }
  bool finished() const { return finished_.load(std::memory_order_acquire); }
  std::shared_ptr<const view::RowStore> store() const { return store_; }
  // Why it ended early ("" when it ran its course or was stopped).
  std::string failure() const;

 private:
  void run();

  int id_;
  RecordPlan plan_;
  std::string session_;
  double started_wall_ = 0;
  std::shared_ptr<view::RowStore> store_;
  orphy_recording* recording_ = nullptr;
  std::thread thread_;
  std::atomic<bool> finished_{false};
  mutable std::mutex failure_mutex_;
  std::string failure_;
};

}  // namespace orphy::lab
