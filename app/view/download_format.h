// How the view's download link writes the recording so far: the same
// writer as the recording's own file, handed in by the command.
#pragma once

#include <functional>
#include <string>

#include "app/view/row_store.h"

namespace orphy::view {

struct DownloadFormat {
  std::string file_name;     // "recording.csv"
  std::string content_type;  // "text/csv; charset=utf-8"
  std::function<std::string(const RecordingFacts&)> header;
  std::function<std::string(const RecordingFacts&, const StoredRow&)> row;
};

}  // namespace orphy::view
