// The JSON a publishing station sends (schema "orphy-station/1", see
// docs/publishing.md): the retained meta, one message per row, the state.
// The cells a file shows (elapsed, time, status) come from the library's
// file writer, so a message and the file's row read the same.
#pragma once

#include <string>

#include "app/row_sink.h"
#include "app/row_text.h"
#include "orphy/orphy.h"

namespace orphy::app::publish {

// 16 hex digits, fresh for each recording.
std::string new_session_id();

class StationMessages {
 public:
  // Throws std::bad_alloc when the library cannot make its writer.
  StationMessages(const RecordingStart& start, std::string station, std::string session, orphy_file_format format);

  std::string meta() const { return meta_; }
  // Replaces `out` with the row's message; `out` keeps its capacity.
  void row(std::string& out, unsigned long row_number, const Row& row);

 private:
  std::string session_;
  RowText cells_;  // csv: the elapsed and time cells with a point, unquoted
  std::string meta_;
  std::string line_;
  std::string status_;
};

std::string recording_state(const std::string& session);
std::string finished_state(const std::string& session, const orphy_record_summary& summary);
// The last will, sent by the broker when the station vanishes.
std::string offline_state();

}  // namespace orphy::app::publish
