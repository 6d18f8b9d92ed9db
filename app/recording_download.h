// A recording's download in the file's own format: the one place where a
// page's download meets the recording-file writer.
#pragma once

#include <string>

#include "app/table_format.h"
#include "app/view/download_format.h"

namespace orphy::app {

// `base_name` without its extension: "recording" gives recording.csv
// (recording.tsv for tsv).
view::DownloadFormat download_format(TableFormat format, const std::string& base_name = "recording");

}  // namespace orphy::app
