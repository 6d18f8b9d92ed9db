// How the view's download link writes the recording so far: the same
// writer as the recording's own file, handed in by the command.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/view/row_store.h"

namespace orphy::view {

// One download's lines, in order: the header once, then each row.
class DownloadWriter {
public:
  virtual ~DownloadWriter() = default;
  virtual void header(std::string& out) = 0;
  // Appends the row's line.
  virtual void row(std::string& out, const app::Row& row) = 0;
};

struct DownloadFormat {
  std::string file_name;     // "recording.csv"
  std::string content_type;  // "text/csv; charset=utf-8"
  std::function<std::unique_ptr<DownloadWriter>(const RecordingFacts&)> open;
};

}  // namespace orphy::view
