#include "app/view_sink.h"

#include <cstdio>

#include "app/exit_codes.h"
#include "app/row_text.h"

namespace orphy::app {
namespace {

RecordingStart start_of(const view::RecordingFacts& facts) {
  RecordingStart start;
  start.columns = facts.columns;
  start.interval_seconds = facts.interval_seconds;
  start.ticks = facts.ticks;
  start.wall_seconds = facts.started_wall_seconds;
  return start;
}

// The recording file's own lines, for the view's download link.
class FileLines final : public view::DownloadWriter {
 public:
  FileLines(TableFormat format, const view::RecordingFacts& facts) : text_(format, start_of(facts)) {}
  void header(std::string& out) override {
    text_.header(line_);
    out += line_;
  }
  void row(std::string& out, const view::StoredRow& stored, unsigned long skipped_before) override {
    Row row;
    row.tick = static_cast<unsigned long>(stored.tick);
    row.elapsed_seconds = stored.elapsed_seconds;
    row.wall_seconds = stored.wall_seconds;
    row.values = stored.values;
    row.statuses = stored.statuses;
    row.skipped_before = skipped_before;
    text_.row(line_, row);
    out += line_;
  }

 private:
  RowText text_;
  std::string line_;
};

view::DownloadFormat download_format(TableFormat format) {
  const bool tsv = format == TableFormat::tsv;
  return {tsv ? "recording.tsv" : "recording.csv",
          tsv ? "text/tab-separated-values; charset=utf-8" : "text/csv; charset=utf-8",
          [format](const view::RecordingFacts& facts) { return std::make_unique<FileLines>(format, facts); }};
}

}  // namespace

ViewSink::ViewSink(const view::ListenAddress& where, TableFormat format) : view_(where, download_format(format)) {}

std::unique_ptr<ViewSink> ViewSink::start(const view::ListenAddress& where, TableFormat format, std::string& error) {
  std::unique_ptr<ViewSink> sink(new ViewSink(where, format));
  error = sink->view_.start();
  if (!error.empty()) sink.reset();
  return sink;
}

void ViewSink::begin(const RecordingStart& start) {
  view::RecordingFacts facts;
  facts.columns = start.columns;
  facts.interval_seconds = start.interval_seconds;
  facts.ticks = start.ticks;
  facts.started_wall_seconds = start.wall_seconds;
  view_.store().begin(facts);
}

void ViewSink::row(const Row& row) {
  const orphy_sample sample{row.tick,        row.elapsed_seconds,    row.wall_seconds,   row.lateness_seconds,
                            row.values.size(), row.values.data(), row.statuses.data()};
  view_.store().append(sample);
}

void ViewSink::end(const RecordingEnd& end) { view_.store().end(end.summary); }

int add_live_view(RecordRequest& request, const std::string& listen) {
  view::ListenAddress where;
  if (!listen.empty()) {
    const view::ParsedListen parsed = view::parse_listen_address(listen);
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
  request.extra_sinks.push_back(std::move(sink));
  return exit_ok;
}

}  // namespace orphy::app
