#include "app/plot_command.h"

#include <cerrno>
#include <filesystem>

#include "app/box_access.h"
#include "app/exit_codes.h"
#include "app/output_file.h"
#include "app/recording_table.h"
#include "app/side_files.h"
#include "app/svg_plot.h"

namespace orphy::app {
namespace {

std::string cannot_write(const std::string& path, int reason) {
  return "cannot write " + path + ": " + output_file::reason_text(reason);
}

// Bytes of UTF-8 both ways, whatever the system's narrow code page.
std::string file_name_of(const std::string& path) {
  const std::u8string name = std::filesystem::path(std::u8string(path.begin(), path.end())).filename().u8string();
  return std::string(name.begin(), name.end());
}

}  // namespace

PlotDestination::~PlotDestination() {
  int ignored = 0;
  if (fd_ >= 0) output_file::close_file(fd_, ignored);
  if (!beside_.empty()) side_files::remove_file(beside_);
}

bool PlotDestination::prepare(const std::string& svg_path, std::string& error) {
  path_ = svg_path;
  int reason = 0;
  if (side_files::is_special(svg_path)) {
    // A device or a pipe (/dev/stdout) is written in place: nothing there
    // to keep, and renaming over it would replace the device's name.
    fd_ = side_files::open_in_place(svg_path, reason);
    if (fd_ < 0) error = cannot_write(svg_path, reason);
    return fd_ >= 0;
  }
  // Through a link, the file it leads to is replaced, not the link.
  path_ = side_files::link_target(svg_path);
  fd_ = side_files::make_unique_file(path_ + ".partial-", beside_, reason);
  if (fd_ < 0) {
    error = cannot_write(svg_path, reason);
    return false;
  }
  side_files::give_usual_permissions(fd_);
  return true;
}

bool PlotDestination::commit(const std::string& text, std::string& error) {
  std::size_t done = 0;
  int reason = 0;
  while (fd_ >= 0 && done < text.size()) {
    const long long wrote = output_file::write_once(fd_, text.data() + done, text.size() - done, reason);
    if (wrote <= 0) {
      error = cannot_write(path_, wrote < 0 ? reason : ENOSPC);
      return false;
    }
    done += static_cast<std::size_t>(wrote);
  }
  reason = EBADF;
  const bool closed = fd_ >= 0 && output_file::close_file(fd_, reason);
  fd_ = -1;
  if (!closed || (!beside_.empty() && !side_files::replace(beside_, path_, reason))) {
    error = cannot_write(path_, reason);
    return false;
  }
  beside_.clear();
  return true;
}

bool plot_file(const std::string& recording_path, PlotDestination& destination, std::string& error) {
  RecordingTable table;
  const ReadResult read = read_recording_file(recording_path, table);
  if (!read.ok) {
    error = read.line == 0 ? read.why : recording_path + ", line " + std::to_string(read.line) + ": " + read.why;
    return false;
  }
  std::string title = file_name_of(recording_path);
  if (!table.first_time.empty()) title += ", from " + table.first_time;
  return destination.commit(render_svg(table, title), error);
}

int run_plot(const PlotRequest& request) {
  std::string error;
  PlotDestination destination;
  if (!destination.prepare(request.output, error)) {
    say(error);
    return exit_output;
  }
  if (!plot_file(request.input, destination, error)) {
    say(error);
    // A recording that cannot be read is the user's input; a plot that
    // cannot be written is the output.
    return error.rfind("cannot write", 0) == 0 ? exit_output : exit_usage;
  }
  return exit_ok;
}

}  // namespace orphy::app
