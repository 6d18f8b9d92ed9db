/*
 * Writes a stored recording as the lines of a recording file for the view to send. download_format
 * gives the name, the content type and a factory; each call of the factory makes a FileLines with
 * its own writer and buffers. FileLines forms a line through RowText and adds it to the caller's
 * text.
 */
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
    // RowText replaces the string it is given, so the line is formed in line_ and then appended;
    // passing `out` itself would wipe the lines already in it.
    out += line_;
  }
  void row(std::string& out, const Row& row) override {
    if (!notes_) {
      text_.row(line_, row);
    } else {
      // The store keeps no notes: the recording's own, by tick, are lent to
      // a copy of the row for as long as the writer reads it.
      note_ = notes_(row.tick);
      // A shallow copy: its spans still look at the caller's numbers, and only the note differs.
      Row noted = row;
      noted.note = note_.c_str();
      text_.row(line_, noted);
    }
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
