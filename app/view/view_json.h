// The JSON bodies of the view's data routes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/view/row_store.h"

namespace orphy::view {

// {"session":..,"channels":[{"name":"A0","unit":"V"}],"interval":0.2,"download":"recording.csv"|null}
std::string meta_json(const std::string& session, const RecordingFacts& facts, const std::string& download_name);

// {"session":..,"from":N,"next":M,"rows":[[elapsed,v0|null,..],..],"lastWall":..|null,
//  "progress":{"rows":..,"skipped":..,"answering":..,"running":..,"ended":..,"elapsed":..}}
std::string rows_json(const std::string& session, std::uint64_t from, const RowBatch& rows,
                      const Progress& progress);

// A JSON string literal of text (quotes included).
std::string json_string(const std::string& text);

// Shortest text that reads back as value; "null" when it is not finite.
void append_json_number(std::string& out, double value);

}  // namespace orphy::view
