// `orphy plot` and the plot at the end of `orphy record --plot`.
#pragma once

#include <string>

namespace orphy::app {

// Creates (empties) the SVG file now, so that an unwritable path is
// refused before a recording starts.
bool check_plot_destination(const std::string& svg_path, std::string& error);

// Reads the recording and writes its plot; `error` names the line of the
// recording that could not be read, and why.
bool plot_file(const std::string& recording_path, const std::string& svg_path, std::string& error);

struct PlotRequest {
  std::string input;
  std::string output;
};

int run_plot(const PlotRequest& request);

}  // namespace orphy::app
