// `orphy record --view`: the live view as one more sink of the recording.
#pragma once

#include <memory>
#include <string>

#include "app/live_view_start.h"
#include "app/record_command.h"
#include "app/row_sink.h"
#include "app/view/live_view.h"

namespace orphy::app {

class ViewSink final : public RowSink {
 public:
  // Serves at once; on failure the sink is null and `error` says why.
  // The download link writes `format`, as the recording's file does.
  static std::unique_ptr<ViewSink> start(const view::ListenAddress& where, orphy_file_format format, std::string& error);

  const std::string& url() const { return view_->url(); }
  // Keeps the view serving after this sink is gone.
  std::shared_ptr<view::LiveView> view() const { return view_; }

  // Each only appends to the view's rows: no lock a page could hold.
  void begin(const RecordingStart& start) override;
  void row(const Row& row) override;
  void end(const RecordingEnd& end) override;

 private:
  ViewSink(const view::ListenAddress& where, orphy_file_format format);
  std::shared_ptr<view::LiveView> view_;
};

// `--view` / `--view-listen ADDR:PORT` / `--view-linger DURATION`: starts
// the view, adds it to the request's sinks and prints "view: URL" on
// standard error. Returns exit_ok, or exit_usage with a message when the
// address or the duration cannot be used.
int add_live_view(RecordRequest& request, const ViewOptions& options);

// What linger_live_view() does in a program that carries the view.
void linger_after_recording();

}  // namespace orphy::app
