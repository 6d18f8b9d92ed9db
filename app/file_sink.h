// The recording file (or standard output): the header, then each row in
// one write(2) as soon as it is complete, so that a killed process leaves
// every finished row and no partial one.
#pragma once

#include <memory>
#include <string>

#include "app/row_sink.h"
#include "app/row_text.h"
#include "app/table_format.h"

namespace orphy::app {

class FileSink final : public RowSink {
 public:
  // Takes `fd` (closed by close() or the destructor unless it is 0..2).
  // `name` is how messages call it: the path, or "standard output".
  FileSink(int fd, std::string name, TableFormat format);
  ~FileSink() override;

  // Opens (creates, truncates) a file for the recording; on failure the
  // sink is null and `error` says why.
  static std::unique_ptr<FileSink> create(const std::string& path, TableFormat format, std::string& error);

  void begin(const RecordingStart& start) override;
  void row(const Row& row) override;
  void end(const RecordingEnd&) override { close_file(); }
  std::string failure() const override { return failure_; }

  // Closes the file; its failure is kept.
  void close_file();

 private:
  void write_line();

  int fd_;
  std::string name_;
  TableFormat format_;
  std::unique_ptr<RowText> text_;
  std::string line_;
  long long written_ = 0;    // bytes of whole lines in the file
  bool seekable_ = false;
  std::string failure_;
};

}  // namespace orphy::app
