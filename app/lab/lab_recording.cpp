/*
 * Runs one recording on a thread of its own and copies its rows into a store that can be read
 * meanwhile. start() prepares the engine's recording, the setup and the columns before it makes
 * the thread; run() then takes samples until the recording ends or the store is full, ends the
 * store and sets finished_. Notes and the failure text are shared with other threads under mutex_.
 * stop() only asks for the end, and wait() joins the thread.
 */
#include "app/lab/lab_recording.h"

#include <chrono>

#include "app/view/access_token.h"

namespace orphy::lab {
namespace {

// The library's detailed message when it has one, else the general text of the status.
std::string failure_text(orphy_status status) {
  char details[512];
  if (orphy_last_error(details, sizeof details) > 0) return details;
  return orphy_status_text(status);
}

}  // namespace

LabRecording::LabRecording(int id, RecordPlan plan)
    : id_(id), plan_(std::move(plan)), session_(view::make_access_token()), store_(std::make_shared<view::RowStore>()) {}

// run() uses recording_ until it returns, so the thread must be stopped and joined before the
// recording is freed.
LabRecording::~LabRecording() {
  stop();
  wait();
  orphy_record_free(recording_);
}

std::string LabRecording::start(orphy_box* box) {
  const orphy_record_options options = plan_.options();
  if (const orphy_status status = orphy_record_start(box, &options, &recording_); status != ORPHY_OK) {
    recording_ = nullptr;
    // No thread will run to set this, so a failed start marks the recording finished itself.
    finished_.store(true, std::memory_order_release);
    return "cannot record: " + failure_text(status);
  }
  if (const orphy_status status = orphy_setup_apply(plan_.setup.get(), recording_); status != ORPHY_OK) {
    // Fetched before the recording is freed, so that no other library call comes between the
    // failure and its text.
    const std::string why = "the setup: " + failure_text(status);
    orphy_record_free(recording_);
    recording_ = nullptr;
    finished_.store(true, std::memory_order_release);
    return why;
  }
  app::calibrated_columns(recording_, plan_.channels, plan_.keep_volts, columns_, sources_);
  started_wall_ = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
  view::RecordingFacts facts;
  facts.columns = columns_;
  facts.interval_seconds = plan_.interval_seconds;
  orphy_record_ticks(recording_, &facts.ticks);
  facts.started_wall_seconds = started_wall_;
  store_->begin(facts);
  // Comes last because run() reads recording_ and sources_ without a lock.
  thread_ = std::thread([this] { run(); });
  return {};
}

void LabRecording::run() {
  orphy_sample sample{};
  orphy_status status = ORPHY_OK;
  // The row as the columns have it: the engine's values, and the volts
  // beside them when they are kept. Allocated once.
  std::vector<double> values(sources_.size());
  std::vector<orphy_status> statuses(sources_.size());
  while ((status = orphy_record_next(recording_, &sample)) == ORPHY_OK) {
    const char* note = "";
    // The note is kept before its row is appended, so whoever finds the row in the store can
    // already look up its note.
    if (orphy_record_row_note(recording_, &note) == ORPHY_OK && note && *note) {
      std::lock_guard lock(mutex_);
      notes_[sample.tick] = note;
    }
    const double* readings = sample.values;
    orphy_record_sample_volts(recording_, &readings);
    for (std::size_t i = 0; i < sources_.size(); ++i) {
      // Columns can outnumber channels: if two sources name channel 0, one with reading set, its
      // two columns are filled from the two arrays and share one status.
      values[i] = (sources_[i].reading ? readings : sample.values)[sources_[i].channel];
      statuses[i] = sample.statuses[sources_[i].channel];
    }
    // The copy keeps the tick and the other fields, but its pointers lead to the two vectors,
    // which the next pass overwrites.
    orphy_sample row = sample;
    row.channel_count = sources_.size();
    row.values = values.data();
    row.statuses = statuses.data();
    if (!store_->append(row)) {
      std::lock_guard lock(mutex_);
      failure_ = "the recording is as long as the program can keep; it stopped there";
      break;
    }
  }
  // After a full store the status is still ORPHY_OK, so the text set in the loop stays.
  if (status == ORPHY_ERR_CLOSED || status == ORPHY_ERR_NO_TRIGGER) {
    const std::string why = failure_text(status);
    std::lock_guard lock(mutex_);
    failure_ = why;
  }
  orphy_record_summary summary{};
  orphy_record_get_summary(recording_, &summary);
  store_->end(summary);
  // Set last and with release order, so that a thread which sees it through an acquire load also
  // sees the ended store.
  finished_.store(true, std::memory_order_release);
}

void LabRecording::stop() {
  if (recording_) orphy_record_stop(recording_);
}

void LabRecording::wait() {
  if (thread_.joinable()) thread_.join();
}

std::string LabRecording::failure() const {
  std::lock_guard lock(mutex_);
  return failure_;
}

std::string LabRecording::note(std::uint64_t tick) const {
  std::lock_guard lock(mutex_);
  const auto it = notes_.find(tick);
  return it == notes_.end() ? std::string() : it->second;
}

std::vector<std::string> LabRecording::notes() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> all;
  for (const auto& [tick, text] : notes_) all.push_back(text);
  return all;
}

}  // namespace orphy::lab
