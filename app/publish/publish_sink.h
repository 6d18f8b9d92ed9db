// `orphy record --publish`: the rows to an MQTT broker beside the file. The
// recording thread only copies each row into the queue; the publisher
// thread does the rest, so a slow or absent broker never slows the file.
#pragma once

#include <memory>
#include <string>

#include "app/message_sinks.h"
#include "app/publish/mqtt_publisher.h"
#include "app/publish/row_queue.h"
#include "app/row_sink.h"

namespace orphy::app::publish {

struct PublishPlan {
  PublisherSettings settings;
  orphy_file_format format = ORPHY_FILE_CSV;
  std::size_t queue_rows = 100000;
  double wait_seconds = 5;  // at the end, for the queue to drain
};

class PublishSink final : public RowSink {
 public:
  PublishSink(PublishPlan plan, Say say);
  ~PublishSink() override;

  void begin(const RecordingStart& start) override;
  void row(const Row& row) override;
  // Waits (at most the plan's time) for the queue to drain, then says what
  // was published, what is still queued and what the bound dropped.
  void end(const RecordingEnd& end) override;

 private:
  PublishPlan plan_;
  Say say_;
  std::string session_;
  std::unique_ptr<RowQueue> queue_;
  std::unique_ptr<MqttPublisher> publisher_;
};

}  // namespace orphy::app::publish
