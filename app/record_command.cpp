/*
 * Takes a recording from the typed request to an exit code. check_request settles channels, length
 * and interval while the box is still closed; run_record then opens the box, times it for --every
 * min, builds the list of sinks and starts the recording. Each sample becomes one Row that is lent
 * to the sinks in list order, and the first failure of a sink other than the plot's copy stops the
 * loop. The plot is drawn last, from the finished output file or from a temporary copy of the
 * rows.
 */
#include "app/record_command.h"

#include <algorithm>
#include <cmath>
#include <chrono>
#include <cstdio>
#include <limits>

#include "app/box_access.h"
#include "app/duration_text.h"
#include "app/exit_codes.h"
#include "app/file_sink.h"
#include "app/interrupt_stop.h"
#include "app/message_sinks.h"
#include "app/output_file.h"
#include "app/plot_command.h"
#include "app/side_files.h"

namespace orphy::app {
namespace {

std::string names_of(const std::vector<Column>& columns) {
  std::string names;
  for (const Column& column : columns) names += (names.empty() ? "" : ", ") + column.name;
  return names;
}

std::string seconds_text(double seconds) {
  char buffer[32];
  // %g keeps six significant digits and drops trailing zeros: 0.5 gives "0.5", 2.0 gives "2".
  std::snprintf(buffer, sizeof buffer, "%g", seconds);
  return buffer;
}

std::string milliseconds_text(double seconds) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.1f ms", seconds * 1000);
  return buffer;
}

// What check_request settles. options.channels points into the channels vector here, so a copy of
// the struct would still point at the original's channels.
struct CheckedRequest {
  std::vector<orphy_channel> channels;
  std::vector<Column> columns;
  orphy_record_options options{};
  bool measure_interval = false;  // --every min: timed on the box once it is open
  RunSetup setup;
};

// Everything refused before the port is opened: nothing is sent.
bool check_request(const RecordRequest& request, CheckedRequest& checked) {
  // Read first, because the channels, the length and the interval may each come from the setup
  // file.
  if (!read_setup_file(request.run_setup, checked.setup)) return false;
  if (request.channels.empty()) {
    if (!channels_from_setup(checked.setup, checked.channels)) {
      say("give --channels (A0,A3,B2), or a --setup file that lists them");
      return false;
    }
  } else if (!parse_channels(request.channels, request.raw, checked.channels)) {
    return false;
  }
  for (const orphy_channel& channel : checked.channels) checked.columns.push_back(column_of(channel));
  double setup_interval = 0;
  unsigned long setup_samples = 0;
  double setup_duration = 0;
  schedule_from_setup(checked.setup, setup_interval, setup_samples, setup_duration);
  // Counts the length options on the command line. With 0 the setup file's length is used if it
  // has one; with 1 the command line wins and the setup's length is ignored; --samples 10 together
  // with --for 10m makes 2 and is refused.
  const int lengths = (request.samples ? 1 : 0) + (request.duration ? 1 : 0) + (request.continuous ? 1 : 0);
  orphy_record_options& options = checked.options;
  if (lengths == 0 && (setup_samples != 0 || setup_duration != 0)) {
    options.samples = setup_samples;
    options.duration_seconds = setup_duration;
  } else if (lengths != 1) {
    say("give one of --samples N, --for DURATION (such as 10m) or --continuous");
    return false;
  } else if (request.continuous) {
    // An infinite duration, with samples left at 0, gives the run no end of its own; it goes on
    // until interrupted.
    options.duration_seconds = HUGE_VAL;
  } else if (request.samples) {
    if (*request.samples == 0) {
      say("--samples wants a number above 0");
      return false;
    }
    options.samples = *request.samples;
  } else {
    const auto duration = parse_duration(*request.duration);
    // Written as !(x > 0) rather than x <= 0 so that a NaN is refused too.
    if (!duration || !(*duration > 0)) {
      say("--for wants a duration above 0, such as 90s, 10m or 1h30m; not '" + *request.duration + "'");
      return false;
    }
    options.duration_seconds = *duration;
  }
  double shortest = 0;
  if (orphy_record_min_interval(checked.channels.data(), checked.channels.size(), &shortest) != ORPHY_OK) {
    say("at most 16 channels");
    return false;
  }
  if (request.every.empty() && setup_interval == 0) {
    say("give --every (0.5, 500ms, 2m or min), or a --setup file with interval_seconds");
    return false;
  }
  // "min": measured on the box; the line's floor until then.
  checked.measure_interval = request.every == "min";
  // --every goes before the setup file's interval. For "min" the shortest interval stands in,
  // which also passes the comparison with `shortest` below.
  const auto every = request.every.empty() ? std::optional<double>(setup_interval)
                     : request.every == "min" ? std::optional<double>(shortest)
                                              : parse_duration(request.every);
  if (!every || !(*every > 0)) {
    say("--every wants an interval above 0, such as 0.5, 500ms, 2m or min; not '" + request.every + "'");
    return false;
  }
  // The 1e-9 absorbs floating-point rounding: with a shortest interval of 0.3 s, a typed value
  // that comes out a hair under 0.3 passes, while 0.29 is refused.
  if (*every < shortest - 1e-9) {
    say("an interval of " + seconds_text(*every) + " s is shorter than one scan of " + names_of(checked.columns) +
        ": the shortest possible is " + seconds_text(shortest) + " s");
    return false;
  }
  // Set once the channel list is complete: a later push_back could move the vector's storage and
  // leave this pointer dangling.
  options.channels = checked.channels.data();
  options.channel_count = checked.channels.size();
  options.interval_seconds = *every;
  return read_run_options(request.run_setup, checked.channels, checked.setup);
}

// Both spellings of standard output; such a request has no file to protect, and its plot needs a
// copy of the rows.
bool to_standard_output(const std::string& output) { return output.empty() || output == "-"; }

// Where the plot reads the rows from: the output file, or a copy kept in a
// temporary file when the rows go to standard output.
struct PlotSource {
  std::string path;
  bool temporary = false;
  PlotSource() = default;
  PlotSource(const PlotSource&) = delete;
  PlotSource& operator=(const PlotSource&) = delete;
  ~PlotSource() {
    // Guarded by the flag because path may also name the user's own output file, which must stay.
    // Copying is deleted since two owners would both remove the file.
    if (temporary) side_files::remove_file(path);
  }
};

// The recording's file, refused when it holds an earlier recording and
// --overwrite was not given.
bool holds_earlier_data(const RecordRequest& request) {
  long long size = 0;
  // Runs before the box is opened, so this refusal costs nothing. FileSink::create is told to
  // refuse as well, which covers a file that gained data in between.
  if (request.overwrite || to_standard_output(request.output) || !holds_data(request.output, size)) return false;
  say(request.output + " already holds " + std::to_string(size) + " bytes; give --overwrite to replace it");
  return true;
}

// --every min sends scans to time the box: first, what the run would refuse
// whatever the interval comes to, so that a refused setup sends nothing.
// An action's place in the run (beyond its last scan, no time beside the
// scan) is checked once the interval is known.
bool setup_accepted_before_timing(orphy_box* box, const CheckedRequest& checked) {
  orphy_status status = ORPHY_OK;
  // The setup is tried on a trial recording through the same apply_run_setup that the real one
  // gets later, so both are judged by the same rules.
  const TrialRecording trial = trial_recording(box, checked.channels, checked.options.samples, status);
  if (!trial) {
    say("cannot record: " + failure_text(status));
    return false;
  }
  if (!apply_run_setup(trial.get(), checked.channels, checked.setup)) return false;
  // With a sample count the length in seconds depends on the interval, still unknown here, so 0 is
  // passed; --for 10m passes 600 and --continuous passes infinity.
  if (const auto late = action_beyond_every_run(checked.setup.actions,
                                                checked.options.samples ? 0 : checked.options.duration_seconds)) {
    say("--at: " + late->reason);
    return false;
  }
  return true;
}

// --every min: scans timed before tick 0, and the interval chosen said
// with its reason, so that a user sees what "the shortest" came to. With
// output actions it is never shorter than the run's actions take.
bool measure_shortest_interval(orphy_box* box, CheckedRequest& checked) {
  const std::vector<orphy_action>& actions = checked.setup.actions;
  double with_actions = 0;
  // Asked before the test scans, so that actions the library refuses end the command without any
  // scan being timed.
  if (const orphy_status refused = orphy_record_min_interval_with_actions(
          checked.channels.data(), checked.channels.size(), actions.data(), actions.size(), &with_actions);
      refused != ORPHY_OK) {
    say("--at: " + failure_text(refused));
    return false;
  }
  double measured = 0;
  double slowest = 0;
  const orphy_status status =
      orphy_record_measure_interval(box, checked.channels.data(), checked.channels.size(), &measured, &slowest);
  if (status != ORPHY_OK) {
    say("cannot measure the shortest interval: " + failure_text(status) + "; give --every in seconds instead");
    return false;
  }
  // The longer of the two needs wins: 0.2 s measured and 0.35 s with actions give 0.35 s.
  const double interval = std::max(measured, with_actions);
  // Still the shortest interval that check_request put there; it must be read before the chosen
  // interval replaces it below.
  const double floor = checked.options.interval_seconds;
  std::string line = "--every min: " + seconds_text(interval) + " s; the slowest of 4 test scans of " +
                     names_of(checked.columns) + " took " + milliseconds_text(slowest);
  // Says which limit decided. Take a floor of 0.1 s and a slowest scan of 0.15 s: 0.2 measured
  // with 0.35 for actions is "raised"; 0.2 measured with 0.12 for actions reports a margin of 50.0
  // ms; 0.1 measured with no actions is the floor itself. The 1e-9 keeps rounding from picking the
  // wrong reason.
  if (interval > measured + 1e-9)
    line += "; the " + seconds_text(measured) + " s they call for is raised to one scan plus room for an output action";
  else if (interval > floor + 1e-9)
    line += ", plus a margin of " + milliseconds_text(interval - slowest) +
            " (its time beyond the fixed pauses, plus 10 ms a reading for the host)";
  else
    line += "; the line's floor is longer";
  say(line);
  checked.options.interval_seconds = interval;
  return true;
}

}  // namespace

int run_record(RecordRequest& request) {
  CheckedRequest checked;
  if (!check_request(request, checked)) return exit_usage;
  if (holds_earlier_data(request)) return exit_usage;

  // Owns the sinks; `file` and `side_copy` below only point at two of them. They stay valid as the
  // vector grows, because it moves the unique_ptrs and not the sinks.
  std::vector<std::unique_ptr<RowSink>> sinks;
  const bool stdout_output = to_standard_output(request.output);
  std::string destination = stdout_output ? "standard output" : request.output;
  FileSink* file = nullptr;
  FileSink* side_copy = nullptr;  // the rows kept for the plot when they go to standard output
  PlotSource plot_source;
  PlotDestination plot_destination;

  orphy_box* box = open_box(request.port);
  if (!box) return exit_box;
  struct BoxCloser {
    orphy_box* box;
    ~BoxCloser() { orphy_close(box); }
  } closer{box};

  // Both steps come before the output file is created, so a failure here leaves an existing file
  // as it was even with --overwrite.
  if (checked.measure_interval && !setup_accepted_before_timing(box, checked)) return exit_usage;
  if (checked.measure_interval && !measure_shortest_interval(box, checked)) return exit_box;

  std::string error;
  if (stdout_output) {
    sinks.push_back(std::make_unique<FileSink>(1, "standard output", request.format));
  } else {
    CreateFailure why = CreateFailure::none;
    auto sink = FileSink::create(request.output, request.format,
                                 request.overwrite ? ExistingFile::replace : ExistingFile::refuse, error, why);
    if (!sink) {
      // A file that already holds data is a matter of usage, which --overwrite answers; any other
      // failure to create it counts as an output error.
      if (why == CreateFailure::holds_data) {
        say(error + "; give --overwrite to replace it");
        return exit_usage;
      }
      say(error);
      return exit_output;
    }
    sinks.push_back(std::move(sink));
  }
  // The last sink is the FileSink pushed just above in either branch, which makes the cast valid;
  // it has to come before another sink is added.
  file = static_cast<FileSink*>(sinks.back().get());
  if (!request.plot.empty()) {
    // Prepared ahead of the recording, so that a failure is reported before any row is taken and
    // not after a long run.
    if (!plot_destination.prepare(request.plot, error)) {
      say(error);
      return exit_output;
    }
    if (stdout_output) {
      // The folder for the copy: where other programs keep temporary files.
      const std::string folder = side_files::temporary_folder();
      int reason = 0;
      const int fd = side_files::make_unique_file(folder + "/orphy-record-", plot_source.path, reason);
      if (fd < 0) {
        say("cannot keep the rows for the plot in " + folder + ": " + output_file::reason_text(reason));
        return exit_output;
      }
      // Set in place: a temporary PlotSource would remove the file as it goes.
      plot_source.temporary = true;
      sinks.push_back(std::make_unique<FileSink>(fd, plot_source.path, request.format));
      side_copy = static_cast<FileSink*>(sinks.back().get());
    } else {
      plot_source.path = request.output;
    }
  }
  sinks.push_back(std::make_unique<OutageMessages>(say));
  // The carriage return and erase sequence redraw one line in place, which suits a terminal but
  // would litter a redirected error stream.
  if (side_files::error_is_terminal()) {
    sinks.push_back(std::make_unique<ProgressLine>([](const std::string& text) {
      std::fprintf(stderr, "\r\033[K%s", text.c_str());
      std::fflush(stderr);
    }));
  }
  // The sinks are moved out, so the request's own list holds null pointers afterwards and cannot
  // serve a second run.
  for (auto& extra : request.extra_sinks) sinks.push_back(std::move(extra));
  // Last in the list, so its end comes after the end of the other sinks.
  sinks.push_back(std::make_unique<Summary>(say, destination));

  orphy_recording* recording = nullptr;
  const double started_wall = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
  if (const orphy_status status = orphy_record_start(box, &checked.options, &recording); status != ORPHY_OK) {
    say("cannot record: " + failure_text(status));
    return status == ORPHY_ERR_INTERVAL_TOO_SHORT || status == ORPHY_ERR_REFUSED ? exit_usage : exit_box;
  }
  // Declared after the box's closer and therefore destroyed before it: the recording is freed
  // while its box is still open.
  struct RecordingFree {
    orphy_recording* recording;
    ~RecordingFree() { orphy_record_free(recording); }
  } freer{recording};

  // Applied after the start but before the first sample is asked for. A refusal returns before any
  // sink has seen begin, so none is owed an end.
  if (!apply_run_setup(recording, checked.channels, checked.setup)) return exit_usage;
  std::vector<ColumnSource> sources;
  RecordingStart start;
  // Fills the columns and their sources side by side: sources[i] says which channel feeds column i
  // and from which of the sample's two arrays.
  calibrated_columns(recording, checked.channels, checked.setup.keep_volts, start.columns, sources);
  start.interval_seconds = checked.options.interval_seconds;
  start.wall_seconds = started_wall;
  orphy_record_ticks(recording, &start.ticks);
  std::string failure;
  std::string side_copy_failure;
  // A copy kept only for the plot may fail (its folder full) without
  // costing a single row: it ends, and so does the plot.
  const auto check_side_copy = [&] {
    // The stored failure doubles as a flag: once it is set, this returns at once and the message
    // is not repeated for each later row.
    if (!side_copy || !side_copy_failure.empty() || side_copy->failure().empty()) return;
    side_copy_failure = side_copy->failure();
    say(side_copy_failure + "; the copy kept for the plot ends here, the recording goes on");
  };
  {
    // Sits in a block of its own, inside the recording's lifetime, so it is gone before the
    // recording it refers to is freed.
    InterruptStopsRecording interrupt(recording);
    for (auto& sink : sinks) sink->begin(start);
    check_side_copy();
    orphy_sample sample{};
    unsigned long next_tick = 0;
    // Allocated once and overwritten for each sample. A Row's spans look into these two vectors,
    // so a sink that needs the numbers later must copy them.
    std::vector<double> values(sources.size());
    std::vector<orphy_status> statuses(sources.size());
    orphy_status ended = ORPHY_OK;
    // The failure is tested first, so after a sink fails no further sample is waited for. Any
    // status but ORPHY_OK ends the loop as well.
    while (failure.empty() && (ended = orphy_record_next(recording, &sample)) == ORPHY_OK) {
      // Starts at the sample's own values, which then serve if the call below leaves the pointer
      // alone.
      const double* readings = sample.values;
      orphy_record_sample_volts(recording, &readings);
      for (std::size_t i = 0; i < sources.size(); ++i) {
        values[i] = (sources[i].reading ? readings : sample.values)[sources[i].channel];
        statuses[i] = sample.statuses[sources[i].channel];
      }
      const char* note = "";
      orphy_record_row_note(recording, &note);
      Row row;
      row.tick = sample.tick;
      row.elapsed_seconds = sample.elapsed_seconds;
      row.wall_seconds = sample.wall_seconds;
      row.lateness_seconds = sample.lateness_seconds;
      row.values = values;
      row.statuses = statuses;
      row.note = note;
      // Ticks missing between two rows: after tick 4 next_tick is 5, so a sample at tick 7 gives
      // 2, for ticks 5 and 6.
      row.skipped_before = sample.tick - next_tick;
      next_tick = sample.tick + 1;
      // The whole list gets the row even when one sink fails on it, and the first failure is the
      // one kept. The plot's copy is left out, since check_side_copy deals with it.
      for (auto& sink : sinks) {
        sink->row(row);
        if (failure.empty() && sink.get() != side_copy) failure = sink->failure();
      }
      check_side_copy();
    }
    // When a sink's failure ended the loop, `ended` still holds the ORPHY_OK of the last sample,
    // and this stays empty.
    const std::string no_trigger = ended == ORPHY_ERR_NO_TRIGGER ? failure_text(ended) : "";
    RecordingEnd end;
    orphy_record_get_summary(recording, &end.summary);
    end.ticks = start.ticks;
    end.interrupted = interrupt.happened();
    // Closed ahead of the end calls and asked for its failure once more, so that an error that
    // shows only on closing still counts as a failed output.
    file->close_file();
    if (failure.empty()) failure = file->failure();
    for (auto& sink : sinks) sink->end(end);
    check_side_copy();
    for (const std::string& line : run_setup_summary(recording, checked.setup)) say(line);
    // The order of these checks ranks the exit codes: failed output, then no trigger, then a
    // failed plot, and missing readings last. A run with gaps whose plot also fails returns
    // exit_output.
    if (!failure.empty()) {
      say(failure + "; the recording stopped there, every row before it is in place");
      return exit_output;
    }
    if (!no_trigger.empty()) {
      say(no_trigger + "; nothing was recorded");
      return exit_box;
    }
    if (!request.plot.empty()) {
      if (!side_copy_failure.empty()) {
        say("no plot drawn: the copy of the rows kept for it is incomplete; " + request.plot + " is unchanged");
        return exit_output;
      }
      if (!plot_file(plot_source.path, plot_destination, error)) {
        say(error);
        return exit_output;
      }
      say("plot written to " + request.plot);
    }
    if (end.summary.missing > 0) return exit_missing;
  }
  return exit_ok;
}

}  // namespace orphy::app
