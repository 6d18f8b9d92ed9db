#include "app/file_sink.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace orphy::app {
namespace {

std::string cannot_write(const std::string& name, int reason) {
  return "cannot write " + name + ": " + std::strerror(reason);
}

}  // namespace

bool holds_data(const std::string& path, long long& size) {
  struct stat facts {};
  if (stat(path.c_str(), &facts) != 0 || !S_ISREG(facts.st_mode) || facts.st_size == 0) return false;
  size = facts.st_size;
  return true;
}

FileSink::FileSink(int fd, std::string name, orphy_file_format format)
    : fd_(fd), name_(std::move(name)), format_(format) {
  struct stat facts {};
  regular_ = fstat(fd_, &facts) == 0 && S_ISREG(facts.st_mode);
  const int flags = fcntl(fd_, F_GETFL);
  append_ = flags >= 0 && (flags & O_APPEND) != 0;
  line_.reserve(256);
}

FileSink::~FileSink() { close_file(); }

std::unique_ptr<FileSink> FileSink::create(const std::string& path, orphy_file_format format, ExistingFile existing,
                                           std::string& error, CreateFailure& failure) {
  failure = CreateFailure::none;
  const int truncate = existing == ExistingFile::replace ? O_TRUNC : 0;
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | truncate | O_CLOEXEC, 0644);
  if (fd < 0) {
    error = cannot_write(path, errno);
    failure = CreateFailure::cannot_open;
    return nullptr;
  }
  // Checked on the open file, so that a file filled after an earlier look
  // is not written over either.
  struct stat facts {};
  if (existing == ExistingFile::refuse && fstat(fd, &facts) == 0 && S_ISREG(facts.st_mode) && facts.st_size > 0) {
    close(fd);
    error = path + " already holds " + std::to_string(facts.st_size) + " bytes";
    failure = CreateFailure::holds_data;
    return nullptr;
  }
  return std::make_unique<FileSink>(fd, path, format);
}

void FileSink::begin(const RecordingStart& start) {
  text_ = std::make_unique<RowText>(format_, start);
  text_->header(line_);
  write_line();
}

void FileSink::row(const Row& row) {
  if (!failure_.empty() || !text_) return;
  text_->row(line_, row);
  write_line();
}

// Where the next write will land: the end of the file when appending, else
// the offset (which standard error may share and move). -1 when unknown.
long long FileSink::end_before_write() const {
  if (!regular_) return -1;
  if (!append_) return lseek(fd_, 0, SEEK_CUR);
  struct stat facts {};
  return fstat(fd_, &facts) == 0 ? static_cast<long long>(facts.st_size) : -1;
}

// Takes back the `done` bytes of a line cut short, only when they are
// provably ours and the file's last bytes: never anything it held before
// the write, nor what another writer added since.
bool FileSink::take_back(long long before, std::size_t done) {
  const long long after = before + static_cast<long long>(done);
  struct stat facts {};
  if (fstat(fd_, &facts) != 0 || facts.st_size != after) return false;
  if (!append_ && lseek(fd_, 0, SEEK_CUR) != after) return false;
  if (ftruncate(fd_, before) != 0) return false;
  if (!append_) lseek(fd_, before, SEEK_SET);
  return true;
}

// One write for the whole line. A write that the disk cuts short is
// followed by one for the rest, to learn why; the part already written is
// then taken back when that is safe, so the file ends on the last whole row.
void FileSink::write_line() {
  if (!failure_.empty() || fd_ < 0) return;
  const long long before = end_before_write();
  std::size_t done = 0;
  int reason = 0;
  while (done < line_.size()) {
    const ssize_t wrote = write(fd_, line_.data() + done, line_.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) {
      reason = wrote < 0 ? errno : ENOSPC;
      break;
    }
    done += static_cast<std::size_t>(wrote);
  }
  if (done == line_.size()) return;
  failure_ = cannot_write(name_, reason);
  if (done > 0 && !(before >= 0 && take_back(before, done)))
    failure_ += " (its last " + std::to_string(done) + " bytes are a row cut short: they could not be taken back safely)";
}

void FileSink::close_file() {
  if (fd_ > 2 && close(fd_) != 0 && failure_.empty()) failure_ = cannot_write(name_, errno);
  fd_ = -1;
}

}  // namespace orphy::app
