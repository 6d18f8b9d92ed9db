// One recording of the lab, run by the program in its own thread: the page
// only watches it, so closing or reloading a page loses nothing.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/column.h"
#include "app/lab/lab_setup.h"
#include "app/run_setup_options.h"
#include "app/view/row_store.h"
#include "orphy/orphy.h"

namespace orphy::lab {

class LabRecording {
 public:
  LabRecording(int id, RecordPlan plan);
  ~LabRecording();  // stops and waits for the thread
  LabRecording(const LabRecording&) = delete;
  LabRecording& operator=(const LabRecording&) = delete;

  // Starts the engine on `box` (which must stay open until finished()) with
  // the plan's setup, and the thread; returns why it cannot, or "" (nothing
  // is sent to the box when the setup is refused).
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
  // The columns as the engine names them ("T" in "°C" once calibrated),
  // each calibrated one followed by its volts when the plan keeps them.
  const std::vector<app::Column>& columns() const { return columns_; }
  // What happened with the row of `tick`: "trigger", an output set; "" for nothing.
  std::string note(std::uint64_t tick) const;
  // The output actions performed so far, as the rows' notes say them.
  std::vector<std::string> notes() const;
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
  std::vector<app::Column> columns_;
  std::vector<app::ColumnSource> sources_;  // where each column's value comes from
  mutable std::mutex mutex_;  // the failure and the notes
  std::string failure_;
  std::map<std::uint64_t, std::string> notes_;
};

}  // namespace orphy::lab
