// A recording's download in the file's own format: the one place where a
// page's download meets the recording-file writer.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "app/table_format.h"
#include "app/view/download_format.h"

namespace orphy::app {

// What happened with a row ("trigger", an output set), for its status cell.
using RowNotes = std::function<std::string(std::uint64_t tick)>;

// `base_name` without its extension: "recording" gives recording.csv
// (recording.tsv for tsv).
view::DownloadFormat download_format(TableFormat format, const std::string& base_name = "recording",
                                     RowNotes notes = {});

}  // namespace orphy::app
