#include "app/file_sink.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace orphy::app {

FileSink::FileSink(int fd, std::string name, TableFormat format)
    : fd_(fd), name_(std::move(name)), format_(format) {
  struct stat facts {};
  seekable_ = fstat(fd_, &facts) == 0 && S_ISREG(facts.st_mode);
  if (seekable_) written_ = lseek(fd_, 0, SEEK_CUR);
  line_.reserve(256);
}

FileSink::~FileSink() { close_file(); }

std::unique_ptr<FileSink> FileSink::create(const std::string& path, TableFormat format, std::string& error) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    error = "cannot write " + path + ": " + std::strerror(errno);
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

// One write for the whole line. A write that the disk cuts short is
// followed by one for the rest, to learn why; the part already written is
// then taken back, so the file ends on the last whole row.
void FileSink::write_line() {
  if (!failure_.empty() || fd_ < 0) return;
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
  if (done == line_.size()) {
    written_ += static_cast<long long>(done);
    return;
  }
  if (done > 0 && seekable_ && ftruncate(fd_, written_) == 0) lseek(fd_, written_, SEEK_SET);
  failure_ = "cannot write " + name_ + ": " + std::strerror(reason);
}

void FileSink::close_file() {
  if (fd_ > 2 && close(fd_) != 0 && failure_.empty())
    failure_ = "cannot write " + name_ + ": " + std::strerror(errno);
  fd_ = -1;
}

}  // namespace orphy::app
