// A station's recording file written again from its messages: the same
// header and, for every row received, the same line as the station's own
// file. The only place that knows how a recording file is written.
#pragma once

#include <string>

#include "app/class/station_messages.h"
#include "app/table_format.h"

namespace orphy::classroom {

class RebuiltFile {
public:
  explicit RebuiltFile(const StationMeta& meta);

  // Each appends its line and LF to `out`.
  void header(std::string& out) const;
  void row(std::string& out, const StationRow& row) const;

  // "bench-07.csv": the station's name is already safe in a file name.
  static std::string file_name(const StationMeta& meta);
  static const char* content_type(const StationMeta& meta);

private:
  app::TableFormat format_;
  app::TableStyle style_;
  int decimals_;
  std::vector<app::Column> columns_;
};

}  // namespace orphy::classroom
