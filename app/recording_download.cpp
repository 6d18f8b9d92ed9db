#include "app/recording_download.h"

#include <memory>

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

class FileLines final : public view::DownloadWriter {
 public:
  FileLines(orphy_file_format format, const view::RecordingFacts& facts, RowNotes notes)
      : text_(format, start_of(facts)), notes_(std::move(notes)) {}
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
    if (notes_) note_ = notes_(stored.tick);
    row.note = note_;
    text_.row(line_, row);
    out += line_;
  }

 private:
  RowText text_;
  RowNotes notes_;
  std::string note_;
  std::string line_;
};

}  // namespace

view::DownloadFormat download_format(orphy_file_format format, const std::string& base_name, RowNotes notes) {
  const bool tsv = format == ORPHY_FILE_TSV;
  return {base_name + (tsv ? ".tsv" : ".csv"),
          tsv ? "text/tab-separated-values; charset=utf-8" : "text/csv; charset=utf-8",
          [format, notes](const view::RecordingFacts& facts) { return std::make_unique<FileLines>(format, facts, notes); }};
}

}  // namespace orphy::app
