// A recording's download in the file's own format, written by the library's
// recording-file writer (through RowText), as the recording's file is.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "app/view/download_format.h"
#include "orphy/orphy.h"

namespace orphy::app {

// What happened with a row ("trigger", an output set), for its status cell.
using RowNotes = std::function<std::string(std::uint64_t tick)>;

// `base_name` without its extension: "recording" gives recording.csv
// (recording.tsv for tsv).
view::DownloadFormat download_format(orphy_file_format format, const std::string& base_name = "recording",
                                     RowNotes notes = {});

}  // namespace orphy::app
