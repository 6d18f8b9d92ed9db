#include "app/plot_command.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

std::string cannot_write(const std::string& path, int reason) {
  return "cannot write " + path + ": " + std::strerror(reason);
}

// mkstemp makes the file 0600; a plot is as readable as any file the user makes.
void usual_permissions(int fd) {
  const mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);
}

}  // namespace

PlotDestination::~PlotDestination() {
  if (fd_ >= 0) close(fd_);
  if (!beside_.empty()) unlink(beside_.c_str());
}

bool PlotDestination::prepare(const std::string& svg_path, std::string& error) {
  path_ = svg_path;
  struct stat facts {};
  if (stat(svg_path.c_str(), &facts) == 0 && !S_ISREG(facts.st_mode)) {
    // A device or a pipe (/dev/stdout) is written in place: nothing there
    // to keep, and renaming over it would replace the device's name.
    fd_ = open(svg_path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd_ < 0) error = cannot_write(svg_path, errno);
    return fd_ >= 0;
  }
  // Through a link, the file it leads to is replaced, not the link.
  std::error_code ignored;
  const std::filesystem::path resolved = std::filesystem::weakly_canonical(svg_path, ignored);
  if (!ignored && std::filesystem::is_symlink(std::filesystem::symlink_status(svg_path, ignored)))
    path_ = resolved.string();
  std::string pattern = path_ + ".partial-XXXXXX";
  fd_ = mkstemp(pattern.data());
  if (fd_ < 0) {
    error = cannot_write(svg_path, errno);
    return false;
  }
  beside_ = pattern;
  usual_permissions(fd_);
  return true;
}

bool PlotDestination::commit(const std::string& text, std::string& error) {
  std::size_t done = 0;
  while (fd_ >= 0 && done < text.size()) {
    const ssize_t wrote = write(fd_, text.data() + done, text.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) {
      error = cannot_write(path_, wrote < 0 ? errno : ENOSPC);
      return false;
    }
    done += static_cast<std::size_t>(wrote);
  }
  const int closed = fd_ >= 0 ? close(fd_) : -1;
  fd_ = -1;
  if (closed != 0 || (!beside_.empty() && rename(beside_.c_str(), path_.c_str()) != 0)) {
    error = cannot_write(path_, errno);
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
  std::string title = std::filesystem::path(recording_path).filename().string();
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
