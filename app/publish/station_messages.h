// The JSON a publishing station sends (schema "orphy-station/1", see
// docs/publishing.md): the retained meta, one message per row, the state.
#pragma once

#include <string>

#include "app/row_sink.h"
#include "app/table_format.h"

namespace orphy::app::publish {

// 16 hex digits, fresh for each recording.
std::string new_session_id();

std::string meta_message(const RecordingStart& start, const std::string& station, const std::string& session,
                         TableFormat format);

// Replaces `out` with the row's message; `out` keeps its capacity.
// `columns` are the recording's, for the status text; `decimals` the
// elapsed column's digits, so that "elapsed" reads as in the file.
void row_message(std::string& out, const std::string& session, unsigned long row_number, const Row& row,
                 const std::vector<Column>& columns, int decimals);

std::string recording_state(const std::string& session);
std::string finished_state(const std::string& session, const orphy_record_summary& summary);
// The last will, sent by the broker when the station vanishes.
std::string offline_state();

}  // namespace orphy::app::publish
