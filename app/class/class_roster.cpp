/*
 * Keeps the rows of one session per station, in a vector indexed by row number, beside the order
 * they came in. A row whose session is not the current one waits until a meta names that session,
 * then goes through keep_row like any other. Locking is done in the public methods; the private
 * helpers expect the mutex to be held and must not take it, as it is not recursive. The views and
 * arrivals returned are copies, so they stay valid when a new session clears the rows.
 */
#include "app/class/class_roster.h"

#include <algorithm>

namespace orphy::classroom {

// The roster's rows_in_all_ is the sum of kept over the stations, so the two change together. An
// empty slot in rows is a gap; arrival_order names filled slots only, which arrivals relies on
// when it dereferences them.
struct ClassRoster::Station {
  std::size_t index = 0;
  std::string name;
  std::optional<StationMeta> meta;
  std::vector<std::optional<StationRow>> rows;  // by row number
  std::vector<std::uint64_t> arrival_order;     // row numbers
  std::vector<StationRow> waiting;              // rows of a session not yet described
  std::uint64_t kept = 0;
  std::uint64_t highest_plus_one = 0;
  std::uint64_t duplicates = 0;
  std::uint64_t not_kept = 0;
  StationActivity activity = StationActivity::offline;
  bool heard_state = false;
  std::optional<StationState> finished;  // of the current session
};

ClassRoster::ClassRoster(ClassLimits limits) : limits_(limits) {}
ClassRoster::~ClassRoster() = default;

// Finds the station or adds it at the next index; null at the limit. Stations are not removed, so
// an index stays valid in by_name_ and in the page's cursors.
ClassRoster::Station* ClassRoster::station_for(const std::string& name) {
  if (const auto found = by_name_.find(name); found != by_name_.end()) return stations_[found->second].get();
  if (stations_.size() >= limits_.stations) {
    ++not_shown_;
    return nullptr;
  }
  auto station = std::make_unique<Station>();
  station->index = stations_.size();
  station->name = name;
  by_name_.emplace(name, station->index);
  stations_.push_back(std::move(station));
  return stations_.back().get();
}

const ClassRoster::Station* ClassRoster::find(const std::string& name) const {
  const auto found = by_name_.find(name);
  return found == by_name_.end() ? nullptr : stations_[found->second].get();
}

const std::vector<std::optional<StationRow>>* ClassRoster::rows_of(const Station& station) const {
  return &station.rows;
}

const std::string* ClassRoster::session_of(const Station& station) const {
  return station.meta ? &station.meta->session : nullptr;
}

Outcome ClassRoster::add_meta(const std::string& name, const StationMeta& meta) {
  if (meta.station != name) return Outcome::refused;
  std::lock_guard lock(mutex_);
  Station* station = station_for(name);
  if (!station) return Outcome::not_kept;
  // The same meta can come again, for instance a retained one after a reconnect, and must not
  // clear the rows held.
  if (station->meta && station->meta->session == meta.session) return Outcome::duplicate;
  // A new recording: the previous one's rows make way for it.
  rows_in_all_ -= station->kept;
  station->meta = meta;
  station->rows.clear();
  // clear alone keeps the capacity; a long recording's memory is asked back here.
  station->rows.shrink_to_fit();
  station->arrival_order.clear();
  station->arrival_order.shrink_to_fit();
  // kept had to be subtracted from rows_in_all_ before this reset, or the total would stay too
  // high.
  station->kept = station->highest_plus_one = station->duplicates = station->not_kept = 0;
  // The end of this very session may be heard before its meta and must survive; the end of an
  // earlier one would keep the station from showing as recording.
  if (station->finished && station->finished->session != meta.session) station->finished.reset();
  // A meta starts a recording, unless that recording's end was heard first.
  if (!station->finished) station->activity = StationActivity::recording;
  // Waiting rows are judged once: those of this session are kept, those of other sessions are
  // dropped.
  std::vector<StationRow> waiting = std::move(station->waiting);
  station->waiting.clear();
  for (StationRow& row : waiting)
    if (row.session == meta.session) keep_row(*station, std::move(row));
  return Outcome::kept;
}

// Needs a station with a meta. The order of the checks decides the outcome: a row already held is
// a duplicate even when a limit has been reached.
Outcome ClassRoster::keep_row(Station& station, StationRow&& row) {
  if (row.values.size() != station.meta->columns.size()) return Outcome::refused;
  if (row.row < station.rows.size() && station.rows[row.row]) {
    ++station.duplicates;
    return Outcome::duplicate;
  }
  // Row numbers come from the message, so this precedes the resize: one huge number would
  // otherwise allocate a slot for each row below it.
  if (row.row >= limits_.rows_per_station) {
    ++station.not_kept;
    return Outcome::not_kept;
  }
  // Raised before the limit for all stations is tested, so a row dropped there still counts as
  // expected and shows as missing.
  station.highest_plus_one = std::max(station.highest_plus_one, row.row + 1);
  if (rows_in_all_ >= limits_.rows_in_all) {
    ++station.not_kept;
    return Outcome::not_kept;
  }
  // Row 7 arriving first makes 8 slots, of which 0 to 6 are gaps.
  if (row.row >= station.rows.size()) station.rows.resize(row.row + 1);
  // Rows arriving again after a cut mean the station is back.
  if (station.activity == StationActivity::offline && !station.finished) station.activity = StationActivity::recording;
  // Held rows carry an empty session; the station's meta names it once for all of them.
  row.session.clear();
  station.arrival_order.push_back(row.row);
  station.rows[row.row] = std::move(row);
  ++station.kept;
  ++rows_in_all_;
  return Outcome::kept;
}

Outcome ClassRoster::add_row(const std::string& name, StationRow row) {
  std::lock_guard lock(mutex_);
  Station* station = station_for(name);
  if (!station) return Outcome::not_kept;
  if (station->meta && station->meta->session == row.session) return keep_row(*station, std::move(row));
  // Reached also when a meta is known but names another session: the next recording's rows can
  // overtake its meta.
  if (station->waiting.size() >= limits_.waiting_rows) {
    ++station->not_kept;
    return Outcome::not_kept;
  }
  station->waiting.push_back(std::move(row));
  return Outcome::waiting;
}

Outcome ClassRoster::add_state(const std::string& name, const StationState& state) {
  std::lock_guard lock(mutex_);
  Station* station = station_for(name);
  if (!station) return Outcome::not_kept;
  station->heard_state = true;
  // The last will of a station that had finished says nothing new.
  const bool finished_before = station->finished && station->meta && station->finished->session == station->meta->session;
  // The activity stays finished, so a station that closes its connection after the end is not
  // shown as offline.
  if (state.activity == StationActivity::offline && finished_before) return Outcome::duplicate;
  station->activity = state.activity;
  if (state.activity == StationActivity::finished) station->finished = state;
  else if (state.activity == StationActivity::recording) station->finished.reset();
  return Outcome::kept;
}

// With rows 0, 1 and 4 held, expected is 5 and missing 2. If the station then finishes this
// session with 8 rows, expected becomes 8 and missing 5.
StationView ClassRoster::view_of(const Station& station) {
  StationView view;
  view.index = station.index;
  view.name = station.name;
  view.meta = station.meta;
  view.activity = station.activity;
  view.heard_state = station.heard_state;
  view.kept = station.kept;
  view.expected = station.highest_plus_one;
  if (station.finished && station.meta && station.finished->session == station.meta->session)
    view.expected = std::max(view.expected, station.finished->rows);
  view.duplicates = station.duplicates;
  view.not_kept = station.not_kept;
  view.arrivals = station.arrival_order.size();
  // The last slot is filled whenever there is one, since keep_row grows the vector only up to the
  // row it stores; the search ends at its first step.
  for (auto at = station.rows.size(); at > 0; --at) {
    if (station.rows[at - 1]) {
      view.latest = station.rows[at - 1];
      break;
    }
  }
  return view;
}

std::vector<StationView> ClassRoster::stations() const {
  std::lock_guard lock(mutex_);
  std::vector<StationView> views;
  views.reserve(stations_.size());
  for (const auto& station : stations_) views.push_back(view_of(*station));
  return views;
}

std::optional<StationView> ClassRoster::station(const std::string& name) const {
  std::lock_guard lock(mutex_);
  const Station* found = find(name);
  if (!found) return std::nullopt;
  return view_of(*found);
}

std::size_t ClassRoster::stations_not_shown() const {
  std::lock_guard lock(mutex_);
  return not_shown_;
}

// Positions count arrivals, not row numbers. With 250 arrivals, after 100 and max 100 give from
// 100, rows up to position 199 and more true; after 300 is cut to 250 and gives no rows.
std::optional<ClassRoster::Arrivals> ClassRoster::arrivals(std::size_t index, std::uint64_t after,
                                                           std::size_t max) const {
  std::lock_guard lock(mutex_);
  if (index >= stations_.size()) return std::nullopt;
  const Station& station = *stations_[index];
  Arrivals out;
  if (station.meta) out.session = station.meta->session;
  const std::uint64_t count = station.arrival_order.size();
  out.from = std::min(after, count);
  const std::uint64_t end = std::min<std::uint64_t>(count, out.from + max);
  out.rows.reserve(end - out.from);
  for (std::uint64_t at = out.from; at < end; ++at) out.rows.push_back(*station.rows[station.arrival_order[at]]);
  out.more = end < count;
  return out;
}

}  // namespace orphy::classroom
