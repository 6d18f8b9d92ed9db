/*
 * Ties one recording to its queue and publisher thread. begin() creates both and starts the
 * thread, row() only fills the queue, and end() asks for the final state, stops the thread and
 * reports the totals.
 */
#include "app/publish/publish_sink.h"

#include "app/publish/station_messages.h"

namespace orphy::app::publish {

PublishSink::PublishSink(PublishPlan plan, Say say) : plan_(std::move(plan)), say_(std::move(say)) {}

// Members are destroyed in reverse order, so the publisher joins its thread while the queue it
// refers to still exists.
PublishSink::~PublishSink() = default;

void PublishSink::begin(const RecordingStart& start) {
  session_ = new_session_id();
  queue_ = std::make_unique<RowQueue>(plan_.queue_rows, start.columns.size());
  publisher_ = std::make_unique<MqttPublisher>(plan_.settings, *queue_, say_);
  StationTexts texts;
  texts.session = session_;
  texts.rows = std::make_unique<StationMessages>(start, plan_.settings.station, session_, plan_.format);
  // meta is taken while the messages object is still here; start() hands it over to the publisher
  // thread.
  texts.meta = texts.rows->meta();
  texts.recording_state = recording_state(session_);
  say_("publish: station " + plan_.settings.station + ", session " + session_ + ", to " +
       broker_url_text(plan_.settings.address) + "/" + plan_.settings.station);
  publisher_->start(std::move(texts));
}

void PublishSink::row(const Row& row) {
  if (queue_) queue_->push(row);
}

void PublishSink::end(const RecordingEnd& end) {
  if (!publisher_) return;
  const bool delivered = publisher_->finish(finished_state(session_, end.summary), plan_.wait_seconds);
  publisher_.reset();
  // The thread has been joined by now, so these counts are final and the three add up to the rows
  // offered.
  const QueueCounts counts = queue_->counts();
  std::string line = "publish: rows published: " + std::to_string(counts.acknowledged) +
                     ", still queued: " + std::to_string(counts.queued) +
                     ", not published (queue full): " + std::to_string(counts.dropped);
  if (counts.dropped > 0) line += " (the queue holds " + std::to_string(plan_.queue_rows) + " rows)";
  if (!delivered) line += "; the broker did not get the end of the recording, it shows the station offline";
  say_(line);
}

}  // namespace orphy::app::publish
