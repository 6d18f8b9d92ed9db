/*
 * Takes one broker message from its topic to the roster: the topic names the station and the kind,
 * the kind picks the parser, and the roster's Outcome decides what is counted and reported. The
 * counters are atomic, so summary can be called while another thread is in take.
 */
#include "app/class/message_intake.h"

#include <algorithm>
#include <cstdio>

namespace orphy::classroom {

void MessageIntake::report(std::string_view topic, const std::string& why) {
  const std::uint64_t count = ++refused_;
  // Messages 1 to 10 are printed, then 1000, 2000 and so on. A string_view need not end in a zero
  // byte, so its length is passed, cut to 200.
  if (count <= 10 || count % 1000 == 0)
    std::fprintf(stderr, "orphy class: message %llu refused on %.*s: %s\n", static_cast<unsigned long long>(count),
                 static_cast<int>(std::min<std::size_t>(topic.size(), 200)), topic.data(), why.c_str());
}

Outcome MessageIntake::take(std::string_view topic, std::string_view payload) {
  ++messages_;
  const auto where = split_topic(prefix_, topic);
  if (!where) {
    report(topic, "not PREFIX/STATION/meta, rows or state");
    return Outcome::refused;
  }
  // A payload that does not parse leaves this as it is. Each case sets why in advance; it is used
  // only if the outcome is still refused at the end.
  Outcome outcome = Outcome::refused;
  std::string why;
  switch (where->kind) {
    case MessageKind::meta: {
      // A retained meta is removed by an empty message: nothing to show.
      if (payload.empty()) return Outcome::duplicate;
      auto meta = parse_meta(payload);
      if (meta.message) outcome = roster_.add_meta(where->station, *meta.message);
      why = meta.message ? "its station is not the topic's" : meta.error;
      break;
    }
    case MessageKind::rows: {
      auto row = parse_row(payload);
      if (row.message) outcome = roster_.add_row(where->station, std::move(*row.message));
      why = row.message ? "its values do not match the station's columns" : row.error;
      break;
    }
    case MessageKind::state: {
      // As with a meta, empty means a retained message was removed; it counts in messages_ alone.
      if (payload.empty()) return Outcome::duplicate;
      auto state = parse_state(payload);
      if (state.message) outcome = roster_.add_state(where->station, *state.message);
      why = state.error;
      break;
    }
  }
  if (outcome == Outcome::refused) report(topic, why);
  if (outcome == Outcome::kept && where->kind == MessageKind::rows) ++rows_;
  // A repeated meta is a duplicate as well, but the summary speaks of rows.
  if (outcome == Outcome::duplicate && where->kind == MessageKind::rows) ++duplicates_;
  return outcome;
}

std::string MessageIntake::summary() const {
  return std::to_string(messages_.load()) + " messages, " + std::to_string(rows_.load()) + " rows kept, " +
         std::to_string(duplicates_.load()) + " duplicates dropped, " + std::to_string(refused_.load()) + " refused";
}

}  // namespace orphy::classroom
