#include "app/file_sink.h"

#include <cerrno>

#include "app/output_file.h"

namespace orphy::app {
namespace {

std::string cannot_write(const std::string& name, int reason) {
  return "cannot write " + name + ": " + output_file::reason_text(reason);
}

}  // namespace

bool holds_data(const std::string& path, long long& size) { return output_file::holds_data(path, size); }

FileSink::FileSink(int fd, std::string name, orphy_file_format format)
    : fd_(fd), name_(std::move(name)), format_(format) {
  regular_ = output_file::regular_size(fd_) >= 0;
  append_ = output_file::appends(fd_);
  line_.reserve(256);
}

FileSink::~FileSink() { close_file(); }

std::unique_ptr<FileSink> FileSink::create(const std::string& path, orphy_file_format format, ExistingFile existing,
                                           std::string& error, CreateFailure& failure) {
  failure = CreateFailure::none;
  int reason = 0;
  const int fd = output_file::open_for_rows(path, existing == ExistingFile::replace, reason);
  if (fd < 0) {
    error = cannot_write(path, reason);
    failure = CreateFailure::cannot_open;
    return nullptr;
  }
  // Checked on the open file, so that a file filled after an earlier look
  // is not written over either.
  const long long size = output_file::regular_size(fd);
  if (existing == ExistingFile::refuse && size > 0) {
    output_file::close_file(fd, reason);
    error = path + " already holds " + std::to_string(size) + " bytes";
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
  return append_ ? output_file::regular_size(fd_) : output_file::position(fd_);
}

// Takes back the `done` bytes of a line cut short, only when they are
// provably ours and the file's last bytes: never anything it held before
// the write, nor what another writer added since.
bool FileSink::take_back(long long before, std::size_t done) {
  const long long after = before + static_cast<long long>(done);
  if (output_file::regular_size(fd_) != after) return false;
  if (!append_ && output_file::position(fd_) != after) return false;
  if (!output_file::cut_to(fd_, before)) return false;
  if (!append_) output_file::move_to(fd_, before);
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
    const long long wrote = output_file::write_once(fd_, line_.data() + done, line_.size() - done, reason);
    if (wrote <= 0) {
      if (wrote == 0) reason = ENOSPC;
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
  int reason = 0;
  if (fd_ > 2 && !output_file::close_file(fd_, reason) && failure_.empty()) failure_ = cannot_write(name_, reason);
  fd_ = -1;
}

}  // namespace orphy::app
