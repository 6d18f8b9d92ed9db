/*
 * Turns the arguments into one request structure per subcommand, then runs the one subcommand that
 * was named. The options are bound to local variables by reference, and CLI11 fills them during
 * app.parse, so nothing in the requests is meaningful before that call. After it come the steps
 * the parser cannot do alone: telling an omitted option from a given one, converting the file
 * format, and starting the live view and the publisher ahead of a recording. Parser errors end in
 * exit_usage; otherwise the exit code is that of the function that ran or failed to start.
 */
#include "app/command_line.h"

#include <CLI/CLI.hpp>

#include <cstdio>

#include "app/box_commands.h"
#include "app/class/class_start.h"
#include "app/exit_codes.h"
#include "app/lab/lab_start.h"
#include "app/plot_command.h"
#include "app/live_view_start.h"
#include "app/publish_start.h"
#include "app/record_command.h"
#include "orphy/orphy.h"

namespace orphy::app {
namespace {

// Footer of the top-level help only: each subcommand sets its own, so `orphy record --help` shows
// record_examples instead.
constexpr const char* exit_code_text = R"(
The port: --port PATH (/dev/ttyUSB0) or --port ComN:, else the ORPHY_PORT
environment variable; --port auto asks the USB serial adapters and the ports
Com1: .. Com5: lead to, and uses the one where a box answers (no port is
asked anything otherwise). Channels: A0 .. A7 (analog inputs, volts; counts 0-255
with --raw), B0 .. B5 (binary inputs). Data go to standard output, messages to
standard error.

Exit codes:
  0  done
  1  the box: the port could not be opened, a reading or a setting failed
  2  arguments refused (unknown channel, bad interval, missing option)
  3  the output could not be written (unwritable path, disk full)
  4  a recording ran its course but some readings are missing
)";

// The `text` delimiter is needed: the channel heading quoted below contains a closing parenthesis
// followed by a quote, which would end a plain raw string there.
constexpr const char* record_examples = R"text(
Each row: the elapsed time in seconds on the schedule (tick x interval), the
wall-clock time (ISO 8601, milliseconds, local offset), one column per channel
("A0 (V)", "B2"), and a status column: why a cell is empty ("A0: port lost")
and the ticks skipped just before the row when a scan overran. Each row is
written in one piece as soon as it is taken. SIGINT or SIGTERM end the
recording after the current row (--continuous records until then). An output
file that already holds data is refused unless --overwrite is given. --every
min times 4 scans on the box first and says the interval it chose and why. A pulled cable leaves empty cells; the port
is reopened every 0.5 s and the recording resumes when it is back.
--view serves a live page of the recording (its address on standard error:
127.0.0.1, a port the system chooses); --view-listen 0.0.0.0:8080 lets other
machines see it, through an address that carries a random token. When the
recording ends by itself the page stays up with its download: until Ctrl-C
when run from a terminal, or for --view-linger (0 for not at all).
--publish sends every row, as it is taken, to an MQTT broker (QoS 1, JSON,
under PREFIX/STATION/); while the broker is away rows queue (100000 at most)
and go out in order when it is back; the summary says how many were
published. mqtts:// checks the broker's certificate; the password comes from
--publish-password-file or ORPHY_PUBLISH_PASSWORD, never the command line.

Examples:
  orphy record --channels A0 --every 0.5 --for 10m -o discharge.csv --plot discharge.svg
  orphy record --channels A0,A3,B2 --every 1 --samples 60 --format csv-semicolon -o mesures.csv
  orphy record --channels A0 --every min --for 1m -o fast.csv
  orphy record --channels A0,B2 --every 10s --continuous -o night.csv
  ORPHY_PORT=/dev/ttyUSB0 orphy record --channels A1 --every 200ms --for 30s | tee run.csv
  orphy record --channels A0,A1 --every 0.25 --for 1m --view -o run.csv
  orphy record --channels A0 --every 0.2 --for 30s --calibrate A0=T:°C:0.52=0,1.52=100 --keep-volts -o t.csv
  orphy record --channels A0 --every 0.1 --for 10s --trigger A0:rising:2.5:before=10 -o fall.csv
  orphy record --channels A0 --every 0.1 --for 10s --at 2s:output=3.0 --at 5s:B3=on -o step.csv
  orphy record --setup practical.json -o run.csv
  orphy record --channels A0 --every 0.1 --for 10m -o run.csv --publish mqtt://teacher-pc/lab --station bench-07
)text";

// In a raw string the backslash in the last example is printed as it stands, so the command can be
// pasted into a shell as two lines.
constexpr const char* class_examples = R"text(
Subscribes at QoS 1, in a persistent session, to PREFIX/+/meta, rows and
state: what `orphy record --publish` sends. Serves a page with one tile per
station (its address on standard error: 127.0.0.1, a port the system
chooses), each station's file rebuilt from its rows, and all of them as one
zip. The password is read from --broker-password-file or the
ORPHY_BROKER_PASSWORD environment variable, never from the command line.

Examples:
  orphy class --broker mqtt://broker.lab/physics-2b
  orphy class --broker mqtts://broker.lab/physics-2b --broker-ca lab-ca.pem --broker-user teacher \
      --broker-password-file ~/.orphy-broker --listen 0.0.0.0:8080
)text";

// An explicit --port wins: CLI11 reads the environment variable only when the option was not
// given. `port` is held by reference and must outlive the parse. Only the subcommands that take a
// port call this, each with its own request's string.
void add_port_option(CLI::App& command, std::string& port) {
  command.add_option("--port", port, "the box's serial port: a device path, Com1: .. Com5:, or auto")
      ->envname("ORPHY_PORT");
}

}  // namespace

int run_command_line(int argc, char** argv) {
  CLI::App app{"orphy: find the Orphy GTS box, read it, set it, record an experiment, plot it.", "orphy"};
  // On Windows CLI11 would take /path/to/file for an option /path.
  app.allow_windows_style_options(false);
  app.set_version_flag("--version", std::string("orphy ") + orphy_version());
  // Exactly one subcommand: none, or two, is a parse error. The dispatch at the end relies on
  // this.
  app.require_subcommand(1);
  app.footer(exit_code_text);

  // The settings above come before the first add_subcommand, since CLI11 copies the option-style
  // setting into each subcommand as it is created. The requests declared from here on live until
  // the function returns, which the references held by the options require.
  PortsRequest ports;
  CLI::App* ports_command = app.add_subcommand("ports", "list this machine's serial ports");
  ports_command->add_flag("--probe", ports.probe, "ask each port whether a box answers (writes to every port)");
  ports_command->footer("\nExamples:\n  orphy ports\n  orphy ports --probe\n");

  ReadRequest read;
  CLI::App* read_command = app.add_subcommand("read", "one reading of each channel");
  // At least one channel must be given, but no check on the names is attached here: the parser
  // does not compare them with A0 .. B5.
  read_command->add_option("channels", read.channels, "channels to read: A0 .. A7, B0 .. B5")->required();
  read_command->add_flag("--raw", read.raw, "analog inputs as counts 0 .. 255 instead of volts");
  read_command->add_flag("--csv", read.csv, "a header line and one CSV row instead of one line per channel");
  add_port_option(*read_command, read.port);
  read_command->footer(
      "\nExamples:\n  orphy read A0            A0 2.510 V\n  orphy read --raw A0 B2   A0 128, then B2 1\n"
      "  orphy read --csv A0 A3 B2 --port /dev/ttyUSB0\n");

  SetRequest set;
  // The value stays text because its meaning depends on the target: 2.5 for the output, on or off
  // for B3. Both it and the level go into locals first, and reach the request only if they were
  // given.
  std::string set_value;
  int set_level = -1;
  CLI::App* set_command = app.add_subcommand("set", "set the analog output or a binary output");
  set_command->add_option("target", set.target, "'output' (the analog output) or B0 .. B5")->required();
  // Neither the value nor --level is required or excludes the other here, so the parser accepts
  // `orphy set output` with both or with neither, and run_set receives just what was given.
  CLI::Option* value_option = set_command->add_option("value", set_value, "volts 0 .. 5 for the output; on or off for B0 .. B5");
  CLI::Option* level_option = set_command->add_option("--level", set_level, "the output as a level 0 .. 255");
  add_port_option(*set_command, set.port);
  set_command->footer("\nExamples:\n  orphy set output 2.5\n  orphy set output --level 128\n  orphy set B3 on\n");

  RecordRequest record;
  // Kept as text for the parser and converted into record.format after it.
  std::string format = "csv";
  unsigned long samples = 0;
  std::string duration;
  CLI::App* record_command = app.add_subcommand("record", "record channels on a fixed schedule");
  // Not marked required, and neither is --every, because a setup file may supply them. The
  // delimiter makes A0,A3,B2 three values.
  record_command->add_option("--channels", record.channels, "channels, comma-separated: A0,A3,B2 (or from --setup)")
      ->delimiter(',');
  record_command->add_option("--every", record.every, "the interval: seconds (0.5), with a unit (500ms, 2s, 1m), or min for the shortest these channels allow (or from --setup)");
  // A number for CLI11, so `--samples abc` is already refused by the parser. The duration below is
  // plain text: 1h30m is passed on as typed, and a wrong one is not noticed at this point.
  CLI::Option* samples_option = record_command->add_option("--samples", samples, "how many samples to take");
  CLI::Option* for_option = record_command->add_option("--for", duration, "how long to record: 90s, 10m, 1h30m");
  CLI::Option* continuous_option =
      record_command->add_flag("--continuous", record.continuous, "record until Ctrl-C (SIGINT) or SIGTERM");
  // An exclusion works in both directions in CLI11, so these two lines make --samples, --for and
  // --continuous exclude one another. None of the three is required, since the length may also
  // come from the setup file.
  samples_option->excludes(for_option);
  continuous_option->excludes(samples_option)->excludes(for_option);
  record_command->add_flag("--raw", record.raw, "analog inputs as counts 0 .. 255 instead of volts");
  record_command->add_option("-o,--output", record.output, "the file to write (default: standard output)");
  record_command->add_flag("--overwrite", record.overwrite, "replace an output file that already holds data (refused without it)");
  // The check is exact, so CSV in capitals is refused. It guarantees that the later conversion
  // sees one of these three names; the default, csv, is one of them too.
  record_command->add_option("--format", format, "csv (, and .), tsv, or csv-semicolon (; and decimal comma)")
      ->check(CLI::IsMember({"csv", "tsv", "csv-semicolon"}));
  record_command->add_option("--plot", record.plot, "also draw the recording as an SVG file");
  // The three view settings stay outside the record request and are joined after the parse, where
  // any one of them is enough to turn the page on.
  bool view = false;
  std::string view_listen;
  record_command->add_flag("--view", view, "serve a live page of the recording; its address goes to standard error");
  // type_name only changes how the value is shown in the help; it checks nothing, here or on the
  // options below.
  record_command->add_option("--view-listen", view_listen,
                             "ADDR:PORT of the live page (implies --view); beyond loopback its address carries a token")
      ->type_name("ADDR:PORT");
  std::string view_linger;
  record_command->add_option("--view-linger", view_linger,
                             "how long the page stays up once the recording has ended (implies --view); "
                             "default: until Ctrl-C when run from a terminal, else not at all")
      ->type_name("DURATION");
  record_command->add_option("--setup", record.run_setup.setup_file,
                             "a setup file (JSON): channels with names, units and calibrations; optionally the "
                             "interval, length, trigger and output actions; the command line's own options win")
      ->type_name("FILE");
  // No delimiter here, unlike --channels: a calibration contains commas itself, and splitting
  // 0.52=0,1.52=100 would tear its two points apart.
  record_command->add_option("--calibrate", record.run_setup.calibrations,
                             "a channel in its own units: A0=T:°C:0.52=0,1.52=100 (two points, reading=value), "
                             "A0=U:V:scale=2,offset=-1, or A0=T:°C (name and unit only)")
      ->type_name("CH=NAME:UNIT[:CONVERSION]");
  record_command->add_option("--trigger", record.run_setup.trigger,
                             "start when a channel crosses a level (in its unit): A0:rising:2.5[:before=N][:timeout=30s]; "
                             "the time-out is 60 s unless given (none: wait until stopped)")
      ->type_name("CH:EDGE:LEVEL[:...]");
  record_command->add_option("--at", record.run_setup.actions,
                             "set an output during the run, between scans: 2s:output=3.0 (volts), "
                             "2s:output=level:128, 5s:B3=on or off; its real time goes in the status column")
      ->type_name("TIME:ACTION");
  record_command->add_flag("--keep-volts", record.run_setup.keep_volts, "beside each calibrated channel, the volts it read");
  PublishOptions publish;
  // The pointer is kept for two uses: the options below name it in needs(), and after the parse it
  // tells whether to publish at all.
  CLI::Option* publish_option =
      record_command->add_option("--publish", publish.url,
                                 "also publish every row to an MQTT broker, under PREFIX/STATION/ (rows, meta, state)")
          ->type_name("mqtt[s]://HOST[:PORT]/PREFIX");
  // With needs(), giving this option without --publish is a parse error rather than a setting
  // silently ignored. The same holds for the other publishing options.
  record_command->add_option("--station", publish.station, "this station's name under the prefix (default: the host name)")
      ->type_name("NAME")
      ->needs(publish_option);
  record_command->add_option("--publish-ca", publish.ca_file,
                             "the CA that signed the broker's certificate (mqtts://; default: the system's CAs)")
      ->type_name("FILE")
      ->needs(publish_option);
  record_command->add_option("--publish-user", publish.user, "the user on the broker")
      ->type_name("NAME")
      ->needs(publish_option);
  // What is taken here is the path, so the password itself does not appear among the process's
  // arguments.
  record_command->add_option("--publish-password-file", publish.password_file,
                             "the file whose first line is the user's password (else ORPHY_PUBLISH_PASSWORD)")
      ->type_name("FILE")
      ->needs(publish_option);
  record_command->add_option("--publish-wait", publish.wait,
                             "at the end, how long rows still queued may take to reach the broker (default 5s)")
      ->type_name("DURATION")
      ->needs(publish_option);
  add_port_option(*record_command, record.port);
  record_command->footer(record_examples);

  PlotRequest plot;
  CLI::App* plot_command = app.add_subcommand("plot", "draw a recording as an SVG file");
  // Both the recording and --output are required, so run_plot is not reached without them.
  plot_command->add_option("recording", plot.input, "a file written by orphy record (any of its formats)")
      ->required();
  plot_command->add_option("-o,--output", plot.output, "the SVG file to write")->required();
  plot_command->footer("\nExample:\n  orphy plot discharge.csv -o discharge.svg\n");

  LabOptions lab;
  CLI::App* lab_command = app.add_subcommand("lab", "serve the lab page: a whole experiment from the browser");
  lab_command->add_option("--listen", lab.listen, "ADDR:PORT of the page; beyond loopback its address carries a token")
      ->type_name("ADDR:PORT");
  lab_command->add_flag("--open", lab.open, "start the browser on the page");
  lab_command->footer(
      "\nThe page's address goes to standard error (127.0.0.1, a port the system chooses);\n"
      "the program serves it until Ctrl-C. Recordings run in the program: closing the\n"
      "page loses nothing.\n\nExamples:\n  orphy lab --open\n  orphy lab --listen 0.0.0.0:8080\n");

  classroom::ClassRequest class_request;
  CLI::App* class_command = app.add_subcommand("class", "watch every station of a practical on one page (MQTT broker)");
  // The one required option of this subcommand; an omitted optional one leaves its field in
  // class_request at its initial value.
  class_command->add_option("--broker", class_request.broker, "mqtt://HOST[:PORT]/PREFIX or mqtts://HOST[:PORT]/PREFIX")
      ->required();
  class_command->add_option("--broker-ca", class_request.ca_file, "mqtts: the CA file that signed the broker's certificate");
  class_command->add_option("--broker-user", class_request.user, "the broker's user name");
  class_command->add_option("--broker-password-file", class_request.password_file,
                            "a file whose first line is the broker password (else ORPHY_BROKER_PASSWORD)");
  class_command->add_option("--client-id", class_request.client_id,
                            "this watcher's fixed id at the broker (default: orphy-class-HOSTNAME)");
  class_command->add_option("--listen", class_request.listen,
                            "ADDR:PORT of the page; beyond loopback its address carries a token")
      ->type_name("ADDR:PORT");
  class_command->footer(class_examples);

  // Help and version requests arrive as exceptions too, and their types derive from ParseError.
  // They must therefore be caught first, or `orphy --help` would return exit_usage.
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    // Called on the top-level app, exit still prints the help of the subcommand that was named,
    // and returns 0.
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    // Called for the message it prints; its return value, one of CLI11's own error numbers, is
    // dropped in favour of exit_usage.
    app.exit(e);
    return exit_usage;
  }

  // A subcommand converts to true when it was named on the command line. Exactly one was, so the
  // order of these tests does not matter.
  if (*ports_command) return run_ports(ports);
  if (*read_command) return run_read(read);
  if (*set_command) {
    // An option converts to true when it was given. This keeps `--level 0` apart from no --level
    // at all, and the placeholder -1 never reaches run_set.
    if (*value_option) set.value = set_value;
    if (*level_option) set.level = set_level;
    return run_set(set);
  }
  if (*record_command) {
    // Copied only when given, so that `--samples 0` is passed on as a real 0 while an omitted
    // option leaves the field untouched.
    if (*samples_option) record.samples = samples;
    if (*for_option) record.duration = duration;
    // The result is not tested because the parser has already limited the text to the three known
    // names.
    orphy_parse_file_format(format.c_str(), &record.format);
    // --view-listen or --view-linger alone is enough to turn the page on; empty texts mean the
    // option was not given.
    if (view || !view_listen.empty() || !view_linger.empty()) {
      // The view and then the publisher are started before run_record. If either fails, its code
      // is returned at once and no recording is begun.
      if (const int code = start_live_view(record, {view_listen, view_linger}, argv); code != exit_ok) return code;
    }
    if (*publish_option) {
      if (const int code = start_publishing(record, publish, argv); code != exit_ok) return code;
    }
    // The code is saved before lingering, so however long the page stays up, the exit status is
    // still that of the recording. The linger call is made after every recording, with or without
    // a view, but not after a failed start.
    const int code = run_record(record);
    linger_live_view();
    return code;
  }
  if (*lab_command) return run_lab(lab, argv);
  if (*class_command) return classroom::start_class(class_request, argv);
  // Plot is the only subcommand left, so it needs no test.
  return run_plot(plot);
}

}  // namespace orphy::app
