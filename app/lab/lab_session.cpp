/*
 * Carries out the page's actions on the boxes and keeps the list of recordings, answering with an
 * HTTP status and JSON. box_mutex_ is held through a whole start, setting or measurement;
 * state_mutex_ is held only around the list, so pages can read the state while a box is slow.
 * Where both are needed, box_mutex_ is taken first. The actions on a box keep one order: lock,
 * refuse if a recording runs on the port, open the box if needed, then exchange. A running
 * recording uses its box from its own thread without box_mutex_, so busy() is what keeps the
 * others away.
 */
#include "app/lab/lab_session.h"

#include <algorithm>
#include <cmath>

#include "app/run_setup_options.h"
#include "app/system_port_name.h"
#include "app/view/view_json.h"

namespace orphy::lab {
namespace {

using view::append_json_number;
using view::json_string;

// Prefers the details of the library's last error and falls back to the general text of the
// status. Call it straight after the failing call, so that the details belong to it.
std::string failure_text(orphy_status status) {
  char details[512];
  if (orphy_last_error(details, sizeof details) > 0) return details;
  return orphy_status_text(status);
}

// A pulled adapter plugged back in: one more try on the reopened port.
template <typename Exchange>
orphy_status with_reopen(orphy_box* box, Exchange exchange) {
  orphy_status status = exchange();
  // If reopening fails, the status stays ORPHY_ERR_PORT_LOST and the caller reports it; other
  // failures are not retried. The exchange may run twice, so it must be one that can be repeated,
  // such as setting a level or reading volts.
  if (status == ORPHY_ERR_PORT_LOST && orphy_reopen(box) == ORPHY_OK) status = exchange();
  return status;
}

// A refusal by the library counts as the request's fault, 400; other failures are 502, the same
// status as a box that cannot be opened.
Outcome box_failure(orphy_status status) {
  return refusal(status == ORPHY_ERR_REFUSED ? 400 : 502, failure_text(status));
}

// Writes one element of the state's list. Text goes through json_string, except plan.described,
// which is JSON already, or "null", and would turn into a string if quoted.
void append_recording(std::string& out, const LabRecording& recording) {
  const RecordPlan& plan = recording.plan();
  const auto progress = recording.store()->progress();
  const auto& columns = recording.columns();
  out += "{\"id\":" + std::to_string(recording.id()) + ",\"port\":" + json_string(plan.port) + ",\"channels\":[";
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (i) out += ',';
    out += "{\"name\":" + json_string(columns[i].name) + ",\"unit\":" + json_string(columns[i].unit) + "}";
  }
  out += "],\"trigger\":";
  out += plan.has_trigger ? "true" : "false";
  out += ",\"notes\":[";
  // A copy, so the loop is not disturbed when the recording's thread adds a note meanwhile.
  const auto notes = recording.notes();
  for (std::size_t i = 0; i < notes.size(); ++i) {
    if (i) out += ',';
    out += json_string(notes[i]);
  }
  out += "],\"interval\":";
  append_json_number(out, plan.interval_seconds);
  out += ",\"duration\":";
  // duration_seconds is HUGE_VAL in a run until stopped, which JSON cannot express; NAN is passed
  // as the mark of no number.
  append_json_number(out, plan.until_stopped ? NAN : plan.duration_seconds);
  out += ",\"started\":";
  append_json_number(out, recording.started_wall_seconds());
  out += ",\"running\":";
  out += recording.finished() ? "false" : "true";
  out += ",\"rows\":" + std::to_string(progress.rows) + ",\"skipped\":" + std::to_string(progress.skipped);
  out += ",\"elapsed\":";
  append_json_number(out, progress.elapsed_seconds);
  out += ",\"failure\":" + json_string(recording.failure());
  out += ",\"setup\":" + plan.described + ",\"intervalText\":" + json_string(plan.interval_text) +
         ",\"durationText\":" + json_string(plan.duration_text) + "}";
}

}  // namespace

Outcome refusal(int status, const std::string& why) { return {status, "{\"error\":" + json_string(why) + "}"}; }

// The order matters: all recordings are told to stop first, so they wind down together; clearing
// the list then waits for each thread, and only after that are the boxes closed, since a running
// thread still uses its box. Clearing drops just the session's share of a recording, so requests
// that hold one must have ended before.
LabSession::~LabSession() {
  stop_all();
  {
    std::lock_guard lock(state_mutex_);
    recordings_.clear();  // each waits for its thread
  }
  for (auto& [port, box] : boxes_) orphy_close(box);
}

orphy_box* LabSession::box_for(const std::string& port, std::string& why) {
  if (const auto it = boxes_.find(port); it != boxes_.end()) return it->second;
  orphy_box* box = nullptr;
  // As the command opens a typed port: Windows reaches COM10 and above only as \\.\COMn.
  if (const orphy_status status = orphy_open(app::system_port_name(port).c_str(), &box); status != ORPHY_OK) {
    why = "cannot open " + failure_text(status);
    return nullptr;
  }
  // Stored only once open, so a port that failed is tried afresh by the next action. The key is
  // the port as the page gave it, the same text running_on compares, not the system name.
  boxes_[port] = box;
  return box;
}

// Finished recordings stay in the list for their state and downloads, so a matching port alone
// does not mean the box is in use.
std::shared_ptr<LabRecording> LabSession::running_on(const std::string& port) const {
  for (const auto& recording : recordings_)
    if (recording->plan().port == port && !recording->finished()) return recording;
  return nullptr;
}

// Takes state_mutex_ itself, so it must not be called with that held. A "free" answer stays true
// only while the caller keeps box_mutex_, because start() adds recordings under it.
std::optional<Outcome> LabSession::busy(const std::string& port) const {
  std::lock_guard lock(state_mutex_);
  if (const auto running = running_on(port))
    return refusal(409, "recording " + std::to_string(running->id()) + " runs on " + port +
                            ": stop it first (the box answers one thing at a time)");
  return std::nullopt;
}

Outcome LabSession::start(const RecordPlan& plan) {
  std::lock_guard box_lock(box_mutex_);
  if (auto refused = busy(plan.port)) return *refused;
  std::string why;
  orphy_box* box = box_for(plan.port, why);
  if (!box) return refusal(502, why);
  int id = 0;
  {
    std::lock_guard lock(state_mutex_);
    // Only read here and raised after success, so a refused start uses up no number: after
    // recordings 1 and 2, a refused one leaves 3 for the next. Holding box_mutex_ keeps two starts
    // from reading the same id.
    id = next_id_;
  }
  auto recording = std::make_shared<LabRecording>(id, plan);
  // Started before it is listed, so pages do not see a recording that was refused, and without
  // state_mutex_, so they need not wait for the start.
  if (const std::string refused = recording->start(box); !refused.empty()) return refusal(400, refused);
  std::lock_guard lock(state_mutex_);
  ++next_id_;
  recordings_.push_back(recording);
  return {200, "{\"id\":" + std::to_string(id) + "}"};
}

// Needs no box_mutex_: it only passes the request on. The 200 does not mean the run has ended;
// `running` in the state tells that.
Outcome LabSession::stop(int recording_id) {
  const auto found = recording(recording_id);
  if (!found) return refusal(404, "no recording " + std::to_string(recording_id) + " in this session");
  found->stop();
  return {200, "{\"id\":" + std::to_string(recording_id) + "}"};
}

Outcome LabSession::set_output_volts(const std::string& port, double volts) {
  std::lock_guard box_lock(box_mutex_);
  if (auto refused = busy(port)) return *refused;
  // NaN would pass both range comparisons, hence isfinite. Checking before box_for means a bad
  // value opens no port.
  if (!std::isfinite(volts) || volts < 0 || volts > 5) return refusal(400, "the output takes 0 to 5 V");
  std::string why;
  orphy_box* box = box_for(port, why);
  if (!box) return refusal(502, why);
  int level = 0;
  if (const orphy_status status = with_reopen(box, [&] { return orphy_set_volts(box, volts, &level); });
      status != ORPHY_OK)
    return box_failure(status);
  // The level is the one the library reports back for these volts.
  return {200, "{\"level\":" + std::to_string(level) + "}"};
}

Outcome LabSession::set_output_level(const std::string& port, int level) {
  std::lock_guard box_lock(box_mutex_);
  if (auto refused = busy(port)) return *refused;
  if (level < 0 || level > 255) return refusal(400, "the output level is 0 to 255");
  std::string why;
  orphy_box* box = box_for(port, why);
  if (!box) return refusal(502, why);
  if (const orphy_status status = with_reopen(box, [&] { return orphy_set_level(box, level); }); status != ORPHY_OK)
    return box_failure(status);
  return {200, "{\"level\":" + std::to_string(level) + "}"};
}

Outcome LabSession::set_binary_output(const std::string& port, int output, bool on) {
  std::lock_guard box_lock(box_mutex_);
  if (auto refused = busy(port)) return *refused;
  // The message spells out the range, so it must change along with ORPHY_BINARY_OUTPUTS.
  if (output < 0 || output >= ORPHY_BINARY_OUTPUTS) return refusal(400, "the binary outputs are B0 to B5");
  std::string why;
  orphy_box* box = box_for(port, why);
  if (!box) return refusal(502, why);
  if (const orphy_status status = with_reopen(box, [&] { return orphy_set_bit(box, output, on ? 1 : 0); });
      status != ORPHY_OK)
    return box_failure(status);
  return {200, std::string("{\"on\":") + (on ? "true" : "false") + "}"};
}

Outcome LabSession::measure(const std::string& port, int input) {
  std::lock_guard box_lock(box_mutex_);
  if (auto refused = busy(port)) return *refused;
  if (input < 0 || input >= ORPHY_ANALOG_INPUTS) return refusal(400, "the analog inputs are A0 to A7");
  std::string why;
  orphy_box* box = box_for(port, why);
  if (!box) return refusal(502, why);
  double volts = 0;
  if (const orphy_status status = with_reopen(box, [&] { return orphy_read_volts(box, input, &volts); });
      status != ORPHY_OK)
    return box_failure(status);
  std::string body = "{\"volts\":";
  append_json_number(body, volts);
  return {200, body + "}"};
}

Outcome LabSession::measure_interval(const RecordPlan& plan) {
  std::lock_guard box_lock(box_mutex_);
  if (auto refused = busy(plan.port)) return *refused;
  std::string why;
  orphy_box* box = box_for(plan.port, why);
  if (!box) return refusal(502, why);
  // The setup first: a refused one sends nothing, not even the timed scans.
  {
    orphy_status status = ORPHY_OK;
    // The trial recording exists only so that orphy_setup_apply can judge the setup against these
    // channels; the block ends its life before the box is timed.
    const app::TrialRecording trial = app::trial_recording(box, plan.channels, 0, status);
    if (!trial) return refusal(400, "cannot record: " + failure_text(status));
    if (const orphy_status applied = orphy_setup_apply(plan.setup.get(), trial.get()); applied != ORPHY_OK)
      return refusal(400, "the setup: " + failure_text(applied));
  }
  std::vector<orphy_action> actions(plan.action_count);
  for (std::size_t i = 0; i < actions.size(); ++i) orphy_setup_action(plan.setup.get(), i, &actions[i]);
  // An action set for later than the run lasts is refused with its place in the list. The duration
  // is passed as 0 for a run until stopped, not as the plan's HUGE_VAL.
  if (const auto late = app::action_beyond_every_run(actions, plan.until_stopped ? 0 : plan.duration_seconds))
    return refusal(400, "the setup: actions[" + std::to_string(late->index) + "]: " + late->reason);
  double with_actions = 0;
  // Calculated from the channels and actions alone; the timing on the box comes after, once
  // nothing in the plan is left to refuse.
  if (const orphy_status refused = orphy_record_min_interval_with_actions(
          plan.channels.data(), plan.channels.size(), actions.data(), actions.size(), &with_actions);
      refused != ORPHY_OK)
    return refusal(400, "the setup: " + failure_text(refused));
  double measured = 0;
  double slowest = 0;
  if (const orphy_status status = with_reopen(box, [&] {
        return orphy_record_measure_interval(box, plan.channels.data(), plan.channels.size(), &measured, &slowest);
      });
      status != ORPHY_OK)
    return box_failure(status);
  // A start with the actions would refuse less than one scan plus room for them.
  const double seconds = std::max(measured, with_actions);
  std::string body = "{\"seconds\":";
  append_json_number(body, seconds);
  body += ",\"slowest\":";
  append_json_number(body, slowest);
  body += ",\"room_for_actions\":";
  // With 0.02 s measured and 0.05 s needed with actions, `seconds` is 0.05 and this is true; with
  // 0.01 s needed it is 0.02 and false. The 1e-9 keeps a rounding difference from counting as
  // extra room.
  body += seconds > measured + 1e-9 ? "true" : "false";
  return {200, body + "}"};
}

// Only names the port: the box is not added to boxes_ here, and the next action on that port opens
// it through box_for.
Outcome LabSession::find_box() {
  std::lock_guard box_lock(box_mutex_);
  char port[512] = {};
  if (const orphy_status status = orphy_find_box(port, sizeof port); status != ORPHY_OK)
    return refusal(404, failure_text(status));
  return {200, "{\"port\":" + json_string(port) + "}"};
}

// Takes no lock, as it touches no member.
Outcome LabSession::ports() const {
  std::vector<orphy_port_info> found(16);
  std::size_t count = 0;
  orphy_status status = orphy_list_ports(found.data(), found.size(), &count);
  if (status == ORPHY_ERR_TOO_SMALL) {
    // With 20 ports the first call reports 20 as too many for 16, and the second gets room for
    // them. If more appear in between, ORPHY_ERR_TOO_SMALL is accepted the second time and the
    // loop's std::min lists just those that fit.
    found.resize(count);
    status = orphy_list_ports(found.data(), found.size(), &count);
  }
  if (status != ORPHY_OK && status != ORPHY_ERR_TOO_SMALL) return refusal(500, failure_text(status));
  std::string body = "{\"ports\":[";
  for (std::size_t i = 0; i < std::min(count, found.size()); ++i) {
    const orphy_port_info& port = found[i];
    if (i) body += ',';
    std::string about = port.manufacturer;
    // Either part may be empty; the space is added only between two that are not.
    if (port.product[0]) {
      if (!about.empty()) about += ' ';
      about += port.product;
    }
    body += "{\"path\":" + json_string(port.path) + ",\"about\":" + json_string(about) + "}";
  }
  return {200, body + "]}"};
}

// Holds state_mutex_ while each recording's notes and failure are fetched, so code holding a
// recording's own mutex must not call into the session.
std::string LabSession::state_json() const {
  std::lock_guard lock(state_mutex_);
  std::string out = "{\"recordings\":[";
  for (std::size_t i = 0; i < recordings_.size(); ++i) {
    if (i) out += ',';
    append_recording(out, *recordings_[i]);
  }
  return out + "]}";
}

// The shared pointer keeps the recording alive for the caller after the lock is released.
std::shared_ptr<LabRecording> LabSession::recording(int id) const {
  std::lock_guard lock(state_mutex_);
  for (const auto& recording : recordings_)
    if (recording->id() == id) return recording;
  return nullptr;
}

// The last element is the newest, because start() appends while holding box_mutex_ from beginning
// to end.
std::shared_ptr<LabRecording> LabSession::latest() const {
  std::lock_guard lock(state_mutex_);
  return recordings_.empty() ? nullptr : recordings_.back();
}

void LabSession::stop_all() {
  std::lock_guard lock(state_mutex_);
  for (const auto& recording : recordings_) recording->stop();
}

}  // namespace orphy::lab
