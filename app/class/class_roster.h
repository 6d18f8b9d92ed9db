// Every station heard under the prefix, with its current session: rows
// kept by row number (a duplicate is dropped, a gap is known and filled
// when its rows arrive later), the order they arrived in for the page, and
// the station's state. Written by the broker's thread, read by the page's.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/class/station_messages.h"

namespace orphy::classroom {

// What one `orphy class` keeps at most. A row costs 150 to 300 bytes
// (2 to 14 channels), so the whole class stays under about 1 GiB.
struct ClassLimits {
  std::size_t stations = 300;                // a further station is not shown
  std::uint64_t rows_per_station = 500'000;  // rows numbered beyond are not kept
  std::uint64_t rows_in_all = 4'000'000;     // beyond, no station keeps a further row
  std::size_t waiting_rows = 10'000;         // per station: rows of a session whose meta has not come
};

enum class Outcome {
  kept,          // stored (for a row: a new row or one that fills a gap)
  duplicate,     // a row already held, or a meta already known
  waiting,       // a row held until its session's meta arrives
  not_kept,      // beyond a limit; counted
  refused,       // contradicts its topic or the session (columns, station name)
};

struct StationView {
  std::size_t index = 0;                  // stable: the order stations were first heard
  std::string name;
  std::optional<StationMeta> meta;        // none until the first meta
  StationActivity activity = StationActivity::offline;
  bool heard_state = false;
  std::uint64_t kept = 0;                 // rows of the session held
  std::uint64_t expected = 0;             // rows the station has sent so far (highest row + 1, or its final count)
  std::uint64_t duplicates = 0;
  std::uint64_t not_kept = 0;
  std::uint64_t arrivals = 0;             // rows kept, in arrival order
  std::optional<StationRow> latest;       // the highest row held
  std::uint64_t missing() const { return expected > kept ? expected - kept : 0; }
};

class ClassRoster {
public:
  explicit ClassRoster(ClassLimits limits = {});
  ~ClassRoster();

  Outcome add_meta(const std::string& station, const StationMeta& meta);
  Outcome add_row(const std::string& station, StationRow row);
  Outcome add_state(const std::string& station, const StationState& state);

  std::vector<StationView> stations() const;
  std::optional<StationView> station(const std::string& name) const;
  std::size_t stations_not_shown() const;

  // Rows kept after the first `after` arrivals of station `index`, in
  // arrival order, at most `max`; none when there is no such station.
  struct Arrivals {
    std::string session;
    std::uint64_t from = 0;
    std::vector<StationRow> rows;
    bool more = false;
  };
  std::optional<Arrivals> arrivals(std::size_t index, std::uint64_t after, std::size_t max) const;

  // The kept rows of `session` numbered from `from`, at most `max`, in row
  // order, handed to `line`; returns the row number to continue from, or
  // nothing when the station has no such session any more.
  template <class Line>
  std::optional<std::uint64_t> rows_in_order(const std::string& name, const std::string& session, std::uint64_t from,
                                             std::size_t max, Line line) const;

private:
  struct Station;
  Station* station_for(const std::string& name);
  const Station* find(const std::string& name) const;
  Outcome keep_row(Station& station, StationRow&& row);
  static StationView view_of(const Station& station);

  ClassLimits limits_;
  mutable std::mutex mutex_;
  std::vector<std::unique_ptr<Station>> stations_;
  std::map<std::string, std::size_t, std::less<>> by_name_;
  std::uint64_t rows_in_all_ = 0;
  std::size_t not_shown_ = 0;

  // The station's rows, visible to rows_in_order.
  const std::vector<std::optional<StationRow>>* rows_of(const Station& station) const;
  const std::string* session_of(const Station& station) const;
};

template <class Line>
std::optional<std::uint64_t> ClassRoster::rows_in_order(const std::string& name, const std::string& session,
                                                        std::uint64_t from, std::size_t max, Line line) const {
  std::lock_guard lock(mutex_);
  const Station* station = find(name);
  if (!station || !session_of(*station) || *session_of(*station) != session) return std::nullopt;
  const auto& rows = *rows_of(*station);
  std::size_t given = 0;
  std::uint64_t at = from;
  for (; at < rows.size() && given < max; ++at) {
    if (!rows[at]) continue;
    line(*rows[at]);
    ++given;
  }
  return at;
}

}  // namespace orphy::classroom
