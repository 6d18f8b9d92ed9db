// `orphy plot` and the plot at the end of `orphy record --plot`.
#pragma once

#include <string>

namespace orphy::app {

// The SVG file, written beside its place and renamed over it only once it
// is whole: an earlier plot stays until the new one replaces it, and a
// recording that fails leaves it as it was.
class PlotDestination {
 public:
  PlotDestination() = default;
  ~PlotDestination();
  PlotDestination(const PlotDestination&) = delete;
  PlotDestination& operator=(const PlotDestination&) = delete;

  // Makes the file beside `svg_path` now, so that an unwritable folder is
  // refused before a recording starts.
  bool prepare(const std::string& svg_path, std::string& error);
  // Writes `text` and puts it in place.
  bool commit(const std::string& text, std::string& error);
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::string beside_;  // "" once renamed or removed
  int fd_ = -1;
};

// Reads the recording and writes its plot; `error` names the line of the
// recording that could not be read, and why.
bool plot_file(const std::string& recording_path, PlotDestination& destination, std::string& error);

struct PlotRequest {
  std::string input;
  std::string output;
};

int run_plot(const PlotRequest& request);

}  // namespace orphy::app
