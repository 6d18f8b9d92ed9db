// The recording file (or standard output): the header, then each row in
// one system write as soon as it is complete, so that a killed process leaves
// every finished row and no partial one.
#pragma once

#include <memory>
#include <string>

#include "app/row_sink.h"
#include "app/row_text.h"

namespace orphy::app {

// What to do with a file that already holds bytes.
enum class ExistingFile { refuse, replace };

// Why FileSink::create gave no sink.
enum class CreateFailure { none, holds_data, cannot_open };

class FileSink final : public RowSink {
 public:
  // Takes `fd` (closed by close() or the destructor unless it is 0..2).
  // `name` is how messages call it: the path, or "standard output".
  FileSink(int fd, std::string name, orphy_file_format format);
  ~FileSink() override;

  // Opens a file for the recording. A regular file that already holds
  // bytes is emptied only with ExistingFile::replace; otherwise the sink is
  // null, `failure` is holds_data and `error` names the file.
  static std::unique_ptr<FileSink> create(const std::string& path, orphy_file_format format, ExistingFile existing,
                                          std::string& error, CreateFailure& failure);

  void begin(const RecordingStart& start) override;
  void row(const Row& row) override;
  void end(const RecordingEnd&) override { close_file(); }
  std::string failure() const override { return failure_; }

  // Closes the file; its failure is kept.
  void close_file();

 private:
  void write_line();
  long long end_before_write() const;
  bool take_back(long long before, std::size_t done);

  int fd_;
  std::string name_;
  orphy_file_format format_;
  std::unique_ptr<RowText> text_;
  std::string line_;
  bool regular_ = false;  // a file whose size can be read and cut
  bool append_ = false;   // O_APPEND: every write lands at the end, wherever the offset is
  std::string failure_;
};

// True when `path` is a regular file that holds at least one byte; `size`
// is then its size.
bool holds_data(const std::string& path, long long& size);

}  // namespace orphy::app
