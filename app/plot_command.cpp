#include "app/plot_command.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "app/box_access.h"
#include "app/exit_codes.h"
#include "app/recording_table.h"
#include "app/svg_plot.h"

namespace orphy::app {
namespace {

bool write_whole_file(const std::string& path, const std::string& text, std::string& error) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) {
    error = "cannot write " + path + ": " + std::strerror(errno);
    return false;
  }
  const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  const int saved = errno;
  const bool closed = std::fclose(file) == 0;
  if (written && closed) return true;
  error = "cannot write " + path + ": " + std::strerror(written ? errno : saved);
  return false;
}

}  // namespace

bool check_plot_destination(const std::string& svg_path, std::string& error) {
  return write_whole_file(svg_path, "", error);
}

bool plot_file(const std::string& recording_path, const std::string& svg_path, std::string& error) {
  RecordingTable table;
  const ReadResult read = read_recording_file(recording_path, table);
  if (!read.ok) {
    error = read.line == 0 ? read.why : recording_path + ", line " + std::to_string(read.line) + ": " + read.why;
    return false;
  }
  std::string title = std::filesystem::path(recording_path).filename().string();
  if (!table.first_time.empty()) title += ", from " + table.first_time;
  return write_whole_file(svg_path, render_svg(table, title), error);
}

int run_plot(const PlotRequest& request) {
  std::string error;
  if (!plot_file(request.input, request.output, error)) {
    say(error);
    // A recording that cannot be read is the user's input; a plot that
    // cannot be written is the output.
    return error.rfind("cannot write", 0) == 0 ? exit_output : exit_usage;
  }
  return exit_ok;
}

}  // namespace orphy::app
