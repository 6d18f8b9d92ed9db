// A station's recording file written again from its messages, through the
// library's recording-file writer: the same header and, for every row
// received, the same line as the station's own file (its time text and
// status cell as the message carried them).
#pragma once

#include <string>

#include "app/class/station_messages.h"
#include "orphy/orphy.h"

namespace orphy::classroom {

class RebuiltFile {
public:
  // Throws std::bad_alloc when the library cannot make the writer.
  explicit RebuiltFile(const StationMeta& meta);
  ~RebuiltFile();
  RebuiltFile(const RebuiltFile&) = delete;
  RebuiltFile& operator=(const RebuiltFile&) = delete;

  // Each appends its line and LF to `out`.
  void header(std::string& out);
  void row(std::string& out, const StationRow& row);

  // "bench-07.csv": the station's name is already safe in a file name.
  static std::string file_name(const StationMeta& meta);
  static const char* content_type(const StationMeta& meta);

private:
  orphy_file_writer* writer_ = nullptr;
  std::vector<double> values_;
};

}  // namespace orphy::classroom
