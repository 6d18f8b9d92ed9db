// `orphy record --view`: the live view as one more sink of the recording.
#pragma once

#include <memory>
#include <string>

#include "app/record_command.h"
#include "app/row_sink.h"
#include "app/table_format.h"
#include "app/view/live_view.h"

namespace orphy::app {

class ViewSink final : public RowSink {
 public:
  // Serves at once; on failure the sink is null and `error` says why.
  // The download link writes `format`, as the recording's file does.
  static std::unique_ptr<ViewSink> start(const view::ListenAddress& where, TableFormat format, std::string& error);

  const std::string& url() const { return view_.url(); }

  // Each only appends to the view's rows: no lock a page could hold.
  void begin(const RecordingStart& start) override;
  void row(const Row& row) override;
  void end(const RecordingEnd& end) override;

 private:
  ViewSink(const view::ListenAddress& where, TableFormat format);
  view::LiveView view_;
};

// `--view` / `--view-listen ADDR:PORT` (listen empty: loopback, a port the
// system chooses): starts the view, adds it to the request's sinks and
// prints "view: URL" on standard error. Returns exit_ok, or exit_usage with
// a message when the address cannot be used.
int add_live_view(RecordRequest& request, const std::string& listen);

}  // namespace orphy::app
