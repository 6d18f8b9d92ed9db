/*
 * Turns a meta and its rows into the text of a recording file, through one library writer owned
 * from construction to destruction. The caller asks for the header once and then for rows in the
 * order wanted, as nothing here sorts or checks this. A call the library does not answer with
 * ORPHY_OK appends nothing.
 */
#include "app/class/rebuilt_file.h"

#include <cmath>
#include <new>

namespace orphy::classroom {

RebuiltFile::RebuiltFile(const StationMeta& meta) {
  orphy_file_format format = ORPHY_FILE_CSV;
  orphy_parse_file_format(meta.format.c_str(), &format);
  std::vector<orphy_file_column> columns;
  // The pointers lead into the meta's own strings, which must live until the writer is made.
  for (const app::Column& column : meta.columns) columns.push_back({column.name.c_str(), column.unit.c_str()});
  // The interval sets the elapsed digits, as it did on the station.
  if (orphy_file_writer_new(format, columns.data(), columns.size(), meta.interval_seconds, &writer_) != ORPHY_OK)
    throw std::bad_alloc();
}

RebuiltFile::~RebuiltFile() { orphy_file_writer_free(writer_); }

void RebuiltFile::header(std::string& out) {
  const char* line = nullptr;
  std::size_t length = 0;
  if (orphy_file_writer_header(writer_, &line, &length) == ORPHY_OK) out.append(line, length);
}

// values_ is a member so that its memory is reused from row to row; two threads must not share one
// RebuiltFile.
void RebuiltFile::row(std::string& out, const StationRow& row) {
  values_.clear();
  // The library takes plain doubles, so an absent value is passed as NaN.
  for (const auto& value : row.values) values_.push_back(value ? *value : std::nan(""));
  orphy_file_row file_row{};
  file_row.elapsed_seconds = row.elapsed;
  file_row.wall_seconds = row.wall;
  file_row.time_text = row.time.c_str();
  file_row.values = values_.data();
  file_row.statuses = nullptr;
  file_row.skipped_before = 0;
  file_row.note = row.status.c_str();  // the station's whole status cell
  const char* line = nullptr;
  std::size_t length = 0;
  if (orphy_file_writer_row(writer_, &file_row, sizeof file_row, &line, &length) == ORPHY_OK) out.append(line, length);
}

std::string RebuiltFile::file_name(const StationMeta& meta) {
  // The format csv-semicolon shares the ending and the content type of csv.
  return meta.station + (meta.format == "tsv" ? ".tsv" : ".csv");
}

const char* RebuiltFile::content_type(const StationMeta& meta) {
  return meta.format == "tsv" ? "text/tab-separated-values; charset=utf-8" : "text/csv; charset=utf-8";
}

}  // namespace orphy::classroom
