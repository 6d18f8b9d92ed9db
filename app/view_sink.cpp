/*
 * Feeds a recording into a live view and can keep that view up afterwards. add_live_view starts
 * the server, hands the sink to the request and leaves a second reference in after_recording. The
 * sink then passes begin, row and end on to the view's store, and end also notes how the recording
 * finished. linger_after_recording must come last: it reads those notes, waits if they call for it
 * and stops the view.
 */
#include "app/view_sink.h"

#include <cstdio>
#include <optional>

#include "app/duration_text.h"
#include "app/ending_requests.h"
#include "app/exit_codes.h"
#include "app/recording_download.h"

namespace orphy::app {
namespace {

// The one view of this process once its sink is gone, and how long it stays.
struct AfterRecording {
  std::shared_ptr<view::LiveView> view;
  // Stays false if the recording never reaches ViewSink::end, and then the view does not linger.
  bool ended = false;
  bool interrupted = false;
  std::optional<double> linger_seconds;  // none: the default
};
AfterRecording after_recording;

}  // namespace

ViewSink::ViewSink(const view::ListenAddress& where, orphy_file_format format)
    : view_(std::make_shared<view::LiveView>(where, download_format(format))) {}

std::unique_ptr<ViewSink> ViewSink::start(const view::ListenAddress& where, orphy_file_format format, std::string& error) {
  // The constructor is private, which make_unique could not call.
  std::unique_ptr<ViewSink> sink(new ViewSink(where, format));
  error = sink->view_->start();
  if (!error.empty()) sink.reset();
  return sink;
}

void ViewSink::begin(const RecordingStart& start) {
  view::RecordingFacts facts;
  facts.columns = start.columns;
  facts.interval_seconds = start.interval_seconds;
  facts.ticks = start.ticks;
  facts.started_wall_seconds = start.wall_seconds;
  view_->store().begin(facts);
}

void ViewSink::row(const Row& row) {
  // The sample borrows the row's arrays, so it must not be used after the row is gone. One count
  // serves both, so statuses needs an entry for each value.
  const orphy_sample sample{row.tick,        row.elapsed_seconds,    row.wall_seconds,   row.lateness_seconds,
                            row.values.size(), row.values.data(), row.statuses.data()};
  view_->store().append(sample);
}

void ViewSink::end(const RecordingEnd& end) {
  view_->store().end(end.summary);
  after_recording.ended = true;
  after_recording.interrupted = end.interrupted;
}

int add_live_view(RecordRequest& request, const ViewOptions& options) {
  // Parsed before the view starts, so a bad duration opens no port. An empty option leaves this
  // unset, which is different from a duration of 0.
  std::optional<double> linger;
  if (!options.linger.empty()) {
    linger = parse_duration(options.linger);
    if (!linger) {
      std::fprintf(stderr, "orphy record: --view-linger wants a duration (0, 90s, 10m), not '%s'\n",
                   options.linger.c_str());
      return exit_usage;
    }
  }
  view::ListenAddress where;
  if (!options.listen.empty()) {
    const view::ParsedListen parsed = view::parse_listen_address(options.listen);
    if (!parsed.address) {
      std::fprintf(stderr, "orphy record: %s\n", parsed.error.c_str());
      return exit_usage;
    }
    where = *parsed.address;
  }
  std::string error;
  auto sink = ViewSink::start(where, request.format, error);
  if (!sink) {
    std::fprintf(stderr, "orphy record: --view: %s\n", error.c_str());
    return exit_usage;
  }
  std::fprintf(stderr, "view: %s\n", sink->url().c_str());
  // The URL and the view are taken before the move below, which leaves sink null.
  after_recording.view = sink->view();
  after_recording.linger_seconds = linger;
  request.extra_sinks.push_back(std::move(sink));
  return exit_ok;
}

void linger_after_recording() {
  // Moving copies the flags and the linger time without clearing them, hence the explicit reset. A
  // second call finds no view and returns.
  AfterRecording after = std::move(after_recording);
  after_recording = {};
  if (!after.view) return;
  // Ctrl-C ended the recording: its user wants the program to end too.
  const bool stays = after.ended && !after.interrupted &&
                     (after.linger_seconds ? *after.linger_seconds > 0 : someone_at_a_terminal());
  // A linger of 0 stops the view at once, 90 s keeps it for that long, and an unset one keeps it
  // only when someone_at_a_terminal() says so.
  if (stays) {
    char how_long[64] = "until Ctrl-C";
    if (after.linger_seconds) std::snprintf(how_long, sizeof how_long, "for %g s or until Ctrl-C", *after.linger_seconds);
    std::fprintf(stderr, "orphy: the recording has ended; its view stays at %s %s\n", after.view->url().c_str(),
                 how_long);
    EndingRequests requests;
    requests.wait(after.linger_seconds);
  }
  after.view->stop();
}

}  // namespace orphy::app
