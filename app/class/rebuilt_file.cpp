#include "app/class/rebuilt_file.h"

#include "app/row_text.h"

namespace orphy::classroom {

RebuiltFile::RebuiltFile(const StationMeta& meta) : decimals_(meta.decimals), columns_(meta.columns) {
  if (!app::parse_table_format(meta.format, format_)) format_ = app::TableFormat::csv;
  style_ = app::style_of(format_);
}

void RebuiltFile::header(std::string& out) const {
  app::RecordingStart start;
  start.columns = columns_;
  std::string line;
  app::RowText(format_, start).header(line);
  out += line;
}

void RebuiltFile::row(std::string& out, const StationRow& row) const {
  app::append_fixed(out, row.elapsed, decimals_, style_);
  out += style_.separator;
  out += row.time;
  for (std::size_t i = 0; i < columns_.size(); ++i) {
    out += style_.separator;
    if (i < row.values.size() && row.values[i]) app::append_number(out, *row.values[i], style_, !columns_[i].unit.empty());
  }
  out += style_.separator;
  app::append_text(out, row.status, style_);
  out += '\n';
}

std::string RebuiltFile::file_name(const StationMeta& meta) {
  return meta.station + (meta.format == "tsv" ? ".tsv" : ".csv");
}

const char* RebuiltFile::content_type(const StationMeta& meta) {
  return meta.format == "tsv" ? "text/tab-separated-values; charset=utf-8" : "text/csv; charset=utf-8";
}

}  // namespace orphy::classroom
