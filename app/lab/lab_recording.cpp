#include "app/lab/lab_recording.h"

#include <chrono>

#include "app/view/access_token.h"

namespace orphy::lab {
namespace {

std::string failure_text(orphy_status status) {
  char details[512];
  if (orphy_last_error(details, sizeof details) > 0) return details;
  return orphy_status_text(status);
}

}  // namespace

LabRecording::LabRecording(int id, RecordPlan plan)
    : id_(id), plan_(std::move(plan)), session_(view::make_access_token()), store_(std::make_shared<view::RowStore>()) {}

LabRecording::~LabRecording() {
  stop();
  wait();
  orphy_record_free(recording_);
}

std::string LabRecording::start(orphy_box* box) {
  const orphy_record_options options = plan_.options();
  if (const orphy_status status = orphy_record_start(box, &options, &recording_); status != ORPHY_OK) {
    recording_ = nullptr;
    finished_.store(true, std::memory_order_release);
    return "cannot record: " + failure_text(status);
  }
  started_wall_ = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
  view::RecordingFacts facts;
  facts.columns = plan_.columns;
  facts.interval_seconds = plan_.interval_seconds;
  orphy_record_ticks(recording_, &facts.ticks);
  facts.started_wall_seconds = started_wall_;
  store_->begin(facts);
  thread_ = std::thread([this] { run(); });
  return {};
}

void LabRecording::run() {
  orphy_sample sample{};
  orphy_status status = ORPHY_OK;
  while ((status = orphy_record_next(recording_, &sample)) == ORPHY_OK) {
    if (!store_->append(sample)) {
      std::lock_guard lock(failure_mutex_);
      failure_ = "the recording is as long as the program can keep; it stopped there";
      break;
    }
  }
  if (status == ORPHY_ERR_CLOSED) {
    std::lock_guard lock(failure_mutex_);
    failure_ = "the box was closed";
  }
  orphy_record_summary summary{};
  orphy_record_get_summary(recording_, &summary);
  store_->end(summary);
  finished_.store(true, std::memory_order_release);
}

void LabRecording::stop() {
  if (recording_) orphy_record_stop(recording_);
}

void LabRecording::wait() {
  if (thread_.joinable()) thread_.join();
}

std::string LabRecording::failure() const {
  std::lock_guard lock(failure_mutex_);
  return failure_;
}

}  // namespace orphy::lab
