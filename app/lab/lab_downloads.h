// A lab recording's files to download: its rows in the three formats of
// `orphy record`, and its plot.
#pragma once

#include <httplib.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/lab/lab_recording.h"

namespace orphy::lab {

// "recording-3.csv", "recording-3.tsv", "recording-3-semicolon.csv", "recording-3.svg".
std::vector<std::string> download_names(int recording_id);

// Serves `name` of the recording; false when it has no such file.
bool serve_recording_file(const std::shared_ptr<LabRecording>& recording, std::string_view name,
                          httplib::Response& res);

}  // namespace orphy::lab
