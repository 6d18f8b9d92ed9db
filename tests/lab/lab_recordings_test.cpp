// The lab's recordings: run by the program, one per box, kept for the
// session with their files.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <regex>
#include <string>
#include <thread>

#include "app/lab/lab_downloads.h"
#include "tests/lab/lab_fixture.h"

namespace orphy::lab::testing {
namespace {

// Members without outer braces, to be passed through with_port(). The duration is left out so that
// each test can append its own.
constexpr const char* a0_a1 = "\"setup\":{\"channels\":[{\"channel\":\"A0\"},{\"channel\":\"A1\"}]},\"interval\":\"0.25\"";

// Reads the number after the first colon, so the id must be the first value in the body; {"id":3}
// would give 3. No answer, or a status other than 200, gives -1, which matches no id the tests
// expect.
int started_id(const httplib::Result& result) {
  if (!result || result->status != 200) return -1;
  return std::stoi(result->body.substr(result->body.find(':') + 1));
}

// Follows one box through a whole recording: started, held against other requests, stopped and
// free again. The empty duration sets no end, so the recording is still running while the requests
// in the middle are refused.
TEST(LabRecordings, OneRecordingPerBoxAndNoHandSettingWhileItRuns) {
  LabFixture lab;
  const int first = started_id(lab.post("/api/start", lab.with_port(std::string(a0_a1) + ",\"duration\":\"\"")));
  ASSERT_EQ(first, 1);

  const auto second = lab.post("/api/start", lab.with_port(std::string(a0_a1) + ",\"duration\":\"1s\""));
  ASSERT_TRUE(second);
  EXPECT_EQ(second->status, 409);
  EXPECT_NE(second->body.find("recording 1 runs on"), std::string::npos) << second->body;
  // These bodies are well formed and would be carried out on an idle box, so 409 is the answer to
  // the running recording and not to the request.
  for (const auto& [path, body] : {std::pair{"/api/output", lab.with_port("\"volts\":2")},
                                   std::pair{"/api/binary", lab.with_port("\"output\":\"B0\",\"on\":true")},
                                   std::pair{"/api/measure", lab.with_port("\"channel\":\"A0\"")}}) {
    const auto refused = lab.post(path, body);
    ASSERT_TRUE(refused) << path;
    EXPECT_EQ(refused->status, 409) << path << refused->body;
    EXPECT_NE(refused->body.find("stop it first"), std::string::npos) << refused->body;
  }
  // B0 is the first bit in the state, so had the refused setting gone through, the text would
  // begin with bits=1.
  EXPECT_EQ(lab.box.state().find("bits=1"), std::string::npos) << "the refused setting never reached the box";

  // Two rows in, however slowly a loaded machine started the recording.
  const auto recording = lab.session.recording(1);
  ASSERT_NE(recording, nullptr);
  // The loop ends at two rows or after 20 s, whichever comes first; the assertion after it tells
  // the two apart.
  for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
       recording->store()->count() < 2 && std::chrono::steady_clock::now() < until;)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_GE(recording->store()->count(), 2u) << "no two rows in 20 s at 0.25 s";
  const auto stopped = lab.post("/api/stop", "{\"id\":1}");
  ASSERT_TRUE(stopped);
  EXPECT_EQ(stopped->status, 200);
  // The stop request is not taken as the end of the recording. Without this wait the measurement
  // below could still meet a busy box and get 409.
  ASSERT_TRUE(lab.wait_for_end(1));
  EXPECT_GE(recording->store()->count(), 2u) << "the rows before the stop are kept";

  // Once it has ended, the box is free again.
  const auto measured = lab.post("/api/measure", lab.with_port("\"channel\":\"A1\""));
  ASSERT_TRUE(measured);
  EXPECT_EQ(measured->status, 200) << measured->body;
  EXPECT_EQ(measured->body, "{\"volts\":1}") << "51 of 255 is 1 V";
  // The new recording is number 2: the start refused with 409 above used up no id.
  EXPECT_EQ(started_id(lab.post("/api/start", lab.with_port(std::string(a0_a1) + ",\"duration\":\"0.5s\""))), 2);
  EXPECT_TRUE(lab.wait_for_end(2));
}

// Downloads one finished recording in three text formats and as a plot, and compares them with the
// store's own row count.
TEST(LabRecordings, TheFilesOfARecordingHoldItsRowsInEachFormat) {
  LabFixture lab;
  const int id = started_id(lab.post("/api/start", lab.with_port(std::string(a0_a1) + ",\"duration\":\"1s\"")));
  ASSERT_EQ(id, 1);
  ASSERT_TRUE(lab.wait_for_end(id));
  // The 4 ticks of 1 s at 0.25 s: rows, or ticks a loaded machine skipped.
  const auto store = lab.session.recording(id)->store();
  // Read after the recording has ended, so the count no longer changes and holds for each file
  // below.
  const std::uint64_t rows = store->count();
  EXPECT_EQ(rows + store->progress().skipped, 4u);
  EXPECT_GE(rows, 2u);
  auto client = lab.client();
  struct Case {
    std::string name;
    std::string header;
    std::string first_cells;
  };
  // The semicolon file writes its decimals with a comma, 0,00 rather than 0.00; the other two keep
  // the point.
  const Case cases[] = {
      {"recording-1.csv", "elapsed (s),time,A0 (V),A1 (V),status", "0.00,"},
      {"recording-1-semicolon.csv", "elapsed (s);time;A0 (V);A1 (V);status", "0,00;"},
      {"recording-1.tsv", "elapsed (s)\ttime\tA0 (V)\tA1 (V)\tstatus", "0.00\t"},
  };
  for (const Case& c : cases) {
    const auto got = client.Get("/recordings/1/" + c.name);
    ASSERT_TRUE(got) << c.name;
    ASSERT_EQ(got->status, 200) << c.name;
    EXPECT_NE(got->get_header_value("Content-Disposition").find(c.name), std::string::npos);
    const std::string& text = got->body;
    EXPECT_EQ(text.substr(0, text.find('\n')), c.header) << c.name;
    std::size_t lines = 0;
    for (const char ch : text) lines += ch == '\n';
    // Counts line feeds, so the last row must end in one too: 4 rows make 5 lines.
    EXPECT_EQ(lines, 1 + rows) << c.name << ": the header and every row\n" << text;
    const std::string first_row = text.substr(text.find('\n') + 1);
    EXPECT_TRUE(first_row.starts_with(c.first_cells)) << c.name << "\n" << text;
  }
  const auto csv = client.Get("/recordings/1/recording-1.csv");
  // 128 × 5 / 255 is 2.5098039215686274, written in full, and 51 × 5 / 255 is 1.0. The comma
  // before the line end leaves the status cell empty.
  EXPECT_NE(csv->body.find(",2.5098039215686274,1.0,\n"), std::string::npos) << "128 and 51 of 255 in volts\n" << csv->body;

  const auto plot = client.Get("/recordings/1/recording-1.svg");
  ASSERT_TRUE(plot);
  EXPECT_EQ(plot->status, 200);
  EXPECT_EQ(plot->get_header_value("Content-Type"), "image/svg+xml");
  EXPECT_NE(plot->body.find("<svg"), std::string::npos);
  EXPECT_NE(plot->body.find("A1 (V)"), std::string::npos);

  // In turn: a recording that does not exist, a file number that disagrees with its folder, an
  // unknown ending, an id that is no number, and no file name at all. Each is a plain 404.
  for (const char* missing : {"/recordings/2/recording-2.csv", "/recordings/1/recording-2.csv",
                              "/recordings/1/recording-1.xls", "/recordings/x/recording-1.csv", "/recordings/1"}) {
    const auto got = client.Get(missing);
    ASSERT_TRUE(got) << missing;
    EXPECT_EQ(got->status, 404) << missing;
  }
}

// The /live/ addresses stay the same from one recording to the next, and what they serve changes.
// The test reads them before any recording, after the first and after the second.
TEST(LabRecordings, TheLiveChartFollowsTheRecordingStartedLast) {
  LabFixture lab;
  auto client = lab.client();
  const auto before = client.Get("/live/meta");
  ASSERT_TRUE(before);
  EXPECT_NE(before->body.find("\"channels\":null"), std::string::npos) << before->body;
  const auto page = client.Get("/live/");
  ASSERT_TRUE(page);
  EXPECT_NE(page->body.find("view.js"), std::string::npos) << "the view's own page";

  // At 0.25 s, a run of 0.4 s has ticks at 0 and 0.25 s; the next, at 0.5 s, falls outside it.
  ASSERT_EQ(started_id(lab.post("/api/start", lab.with_port(std::string(a0_a1) + ",\"duration\":\"0.4s\""))), 1);
  ASSERT_TRUE(lab.wait_for_end(1));
  const auto meta = client.Get("/live/meta");
  EXPECT_NE(meta->body.find(lab.session.recording(1)->session()), std::string::npos);
  EXPECT_NE(meta->body.find("\"name\":\"A1\""), std::string::npos) << meta->body;
  // Two ticks in 0.4 s: rows, or a tick a loaded machine skipped.
  const auto rows = client.Get("/live/rows?from=0");
  std::smatch counts;
  ASSERT_TRUE(std::regex_search(rows->body, counts, std::regex(R"("rows":(\d+),"skipped":(\d+))"))) << rows->body;
  EXPECT_EQ(std::stoi(counts[1]) + std::stoi(counts[2]), 2) << rows->body;
  // The position to read from next counts rows only. With one row and one skipped tick it is 1,
  // not 2.
  EXPECT_NE(rows->body.find("\"next\":" + counts[1].str()), std::string::npos) << rows->body;

  // Records a channel the first recording did not have, so B2 in the live data can only come from
  // this one.
  ASSERT_EQ(started_id(lab.post("/api/start",
                                lab.with_port("\"setup\":{\"channels\":[{\"channel\":\"B2\"}]},\"interval\":\"0.2\",\"duration\":\"0.2s\""))),
            2);
  ASSERT_TRUE(lab.wait_for_end(2));
  const auto next = client.Get("/live/meta");
  EXPECT_NE(next->body.find(lab.session.recording(2)->session()), std::string::npos);
  EXPECT_NE(next->body.find("\"name\":\"B2\""), std::string::npos) << next->body;
}

// Runs a table of unusable starts against one fixture. Each must be answered with 400 and a text
// that names its own fault, and the box and the session are checked once after them all.
TEST(LabRecordings, AStartThatCannotWorkIsRefusedBeforeAnythingIsSent) {
  LabFixture lab;
  struct Case {
    const char* what;
    std::string body;
    const char* reason;
  };
  // The default rest is a valid interval and a 2 s run, so a case that gives only a setup can fail
  // on that setup alone. It is also why an action at 5 s lies beyond the run.
  const auto start = [&](const std::string& setup, const std::string& rest = "\"interval\":\"1\",\"duration\":\"2s\"") {
    return lab.with_port("\"setup\":" + setup + "," + rest);
  };
  const Case cases[] = {
      {"no channel", start("{\"channels\":[]}"), "tick at least one"},
      {"an unknown channel", start("{\"channels\":[{\"channel\":\"A8\"}]}"), "'A8' is no channel"},
      {"an interval below one scan", start("{\"channels\":[{\"channel\":\"A0\"},{\"channel\":\"A1\"}]}",
                                           "\"interval\":\"0.01\",\"duration\":\"1s\""),
       "shortest possible is"},
      {"no interval", start("{\"channels\":[{\"channel\":\"A0\"}]}", "\"duration\":\"1s\""), "interval wants"},
      {"a duration that is no time", start("{\"channels\":[{\"channel\":\"A0\"}]}", "\"interval\":\"1\",\"duration\":\"soon\""),
       "'soon'"},
      {"no port", "{\"setup\":{\"channels\":[{\"channel\":\"A0\"}]},\"interval\":\"1\",\"duration\":\"1s\"}", "no port"},
      {"a calibration with two equal points",
       start("{\"channels\":[{\"channel\":\"A0\",\"points\":[{\"reading\":1,\"value\":0},{\"reading\":1,\"value\":9}]}]}"),
       "same reading"},
      {"a trigger on a channel not recorded",
       start("{\"channels\":[{\"channel\":\"A0\"}],\"trigger\":{\"channel\":\"A3\",\"edge\":\"rising\",\"level\":1}}"),
       "A3 is not among the channels"},
      {"an action beyond the run",
       start("{\"channels\":[{\"channel\":\"A0\"}],\"actions\":[{\"at_seconds\":5,\"output_volts\":3}]}"),
       "beyond the run"},
      {"an output beyond 5 V", start("{\"channels\":[{\"channel\":\"A0\"}],\"actions\":[{\"at_seconds\":1,\"output_volts\":7}]}"),
       "actions[0]"},
  };
  for (const Case& c : cases) {
    const auto got = lab.post("/api/start", c.body);
    ASSERT_TRUE(got) << c.what;
    EXPECT_EQ(got->status, 400) << c.what;
    EXPECT_NE(got->body.find(c.reason), std::string::npos) << c.what << ": " << got->body;
  }
  // This request is well formed, but its port is a path under the box's folder that cannot be
  // opened. That is reported as 502, apart from the 400 of a faulty request.
  const auto nowhere = lab.post("/api/start", "{\"port\":\"" + lab.box.folder() + "/none\"," + std::string(a0_a1) +
                                                  ",\"duration\":\"1s\"}");
  ASSERT_TRUE(nowhere);
  EXPECT_EQ(nowhere->status, 502) << nowhere->body;
  EXPECT_NE(nowhere->body.find("cannot open"), std::string::npos) << nowhere->body;
  EXPECT_EQ(lab.box.transcript(), "");
  // Holds for the port that could not be opened too: a failed start leaves no recording behind in
  // the session.
  EXPECT_EQ(lab.session.latest(), nullptr);
}

// Runs a calibration and two timed actions together, then looks for their effects in three places:
// the box's state, the CSV file and the session's state.
TEST(LabRecordings, TheEngineCalibratesAndActsAsThePageAsks) {
  LabFixture lab;
  // A1 answers 51 of 255: 1 V, which the line through (0 V, 0) and (2 V, 50) makes 25 N.
  const int id = started_id(lab.post(
      "/api/start", lab.with_port("\"interval\":\"0.25\",\"duration\":\"1s\",\"setup\":{\"channels\":["
                                  "{\"channel\":\"A1\",\"name\":\"F\",\"unit\":\"N\",\"points\":"
                                  "[{\"reading\":0,\"value\":0},{\"reading\":2,\"value\":50}]}],"
                                  "\"actions\":[{\"at_seconds\":0.3,\"output_volts\":3},"
                                  "{\"at_seconds\":0.5,\"binary_output\":\"B3\",\"on\":true}]}")));
  ASSERT_EQ(id, 1);
  ASSERT_TRUE(lab.wait_for_end(id));
  // 3 / 5 × 255 = 153. Polled, because the recording may be finished before the box has taken the
  // last setting.
  EXPECT_TRUE(lab.box_state_holds("level=153")) << "3 V of 5 is level 153: " << lab.box.state();
  EXPECT_TRUE(lab.box_state_holds("bits=000100")) << lab.box.state();
  const auto csv = lab.client().Get("/recordings/1/recording-1.csv");
  ASSERT_TRUE(csv);
  const std::string& text = csv->body;
  EXPECT_EQ(text.substr(0, text.find('\n')), "elapsed (s),time,F (N),status");
  EXPECT_NE(text.find(",25.0,"), std::string::npos) << text;
  // The searched text stops at "0." because the row gives the time at which the action really
  // happened, which varies from run to run.
  EXPECT_NE(text.find("output set to 3 V at 0."), std::string::npos) << "the action's real time in its row\n" << text;
  EXPECT_NE(text.find("B3 on at 0."), std::string::npos) << text;
  const std::string state = lab.session.state_json();
  EXPECT_NE(state.find("\"name\":\"F\",\"unit\":\"N\""), std::string::npos) << state;
  EXPECT_NE(state.find("output set to 3 V at"), std::string::npos) << state;
}

// With keep_volts, a calibrated channel gets a second column with its volts right after its own.
// A0 has no calibration and is in volts already, so it keeps a single column.
TEST(LabRecordings, KeptVoltsStandBesideEachCalibratedColumn) {
  LabFixture lab;
  // A1 answers 1 V, 25 N on the line through (0 V, 0) and (2 V, 50); A0 is left in volts.
  const int id = started_id(lab.post(
      "/api/start", lab.with_port("\"interval\":\"0.25\",\"duration\":\"0.5s\",\"setup\":{\"channels\":["
                                  "{\"channel\":\"A0\"},{\"channel\":\"A1\",\"name\":\"F\",\"unit\":\"N\",\"points\":"
                                  "[{\"reading\":0,\"value\":0},{\"reading\":2,\"value\":50}]}],\"keep_volts\":true}")));
  ASSERT_EQ(id, 1);
  ASSERT_TRUE(lab.wait_for_end(id));
  const auto csv = lab.client().Get("/recordings/1/recording-1.csv");
  ASSERT_TRUE(csv);
  const std::string& text = csv->body;
  EXPECT_EQ(text.substr(0, text.find('\n')), "elapsed (s),time,A0 (V),F (N),A1 (V),status");
  // A0's volts, then A1 as 25 N, then the 1 V it was worked out from, and an empty status.
  EXPECT_NE(text.find(",2.5098039215686274,25.0,1.0,\n"), std::string::npos) << text;
  const std::string state = lab.session.state_json();
  // The state lists columns, not channels asked for: two channels give three entries, in the same
  // order as the CSV header.
  EXPECT_NE(state.find("\"channels\":[{\"name\":\"A0\",\"unit\":\"V\"},{\"name\":\"F\",\"unit\":\"N\"},"
                       "{\"name\":\"A1\",\"unit\":\"V\"}]"),
            std::string::npos)
      << state;
  EXPECT_NE(state.find("\"keep_volts\":true"), std::string::npos) << "a page opened later shows it ticked\n" << state;

  // Without the tick, the calibrated column stands alone.
  ASSERT_EQ(started_id(lab.post(
                "/api/start", lab.with_port("\"interval\":\"0.25\",\"duration\":\"0.25s\",\"setup\":{\"channels\":["
                                            "{\"channel\":\"A1\",\"name\":\"F\",\"unit\":\"N\",\"scale\":25,\"offset\":0}]}"))),
            2);
  ASSERT_TRUE(lab.wait_for_end(2));
  const auto alone = lab.client().Get("/recordings/2/recording-2.csv");
  ASSERT_TRUE(alone);
  // This setup gives the same line as scale 25 and offset 0 in place of two points, so both ways
  // of writing a calibration are accepted.
  EXPECT_EQ(alone->body.substr(0, alone->body.find('\n')), "elapsed (s),time,F (N),status");
}

// Asks the server to time the box and checks the figure from below on two sides: against the
// driver's own minimum, and against the slowest scan that was measured. It then uses the figure
// for a real start.
TEST(LabRecordings, TheShortestIntervalIsTimedOnTheBoxForTheTickedChannels) {
  LabFixture lab;
  const auto measured = lab.post("/api/measure-interval", lab.with_port(std::string(a0_a1) + ",\"duration\":\"10s\""));
  ASSERT_TRUE(measured);
  ASSERT_EQ(measured->status, 200) << measured->body;
  std::smatch figures;
  // The whole body must match, so the order of the members is fixed too. With no actions in the
  // setup, room_for_actions has to be false.
  ASSERT_TRUE(std::regex_match(measured->body, figures, std::regex(R"(\{"seconds":([0-9.]+),"slowest":([0-9.e-]+),"room_for_actions":false\})")))
      << measured->body;
  double floor = 0;
  const orphy_channel channels[] = {{ORPHY_ANALOG_VOLTS, 0}, {ORPHY_ANALOG_VOLTS, 1}};
  // The driver's minimum for the same two channels, asked directly and not through the server.
  ASSERT_EQ(orphy_record_min_interval(channels, 2, &floor), ORPHY_OK);
  const double seconds = std::stod(figures[1]);
  const double slowest = std::stod(figures[2]);
  EXPECT_GE(seconds, floor) << "never below the line's floor";
  EXPECT_GT(slowest, 0);
  // Two readings at 10 ms each add 0.020 s, so a slowest scan of 0.2 s calls for at least 0.22 s.
  // The 1e-9 allows for rounding in the conversion from text.
  EXPECT_GE(seconds, slowest + 0.020 - 1e-9) << "the slowest scan and 10 ms a reading";
  EXPECT_DOUBLE_EQ(seconds * 1000, std::round(seconds * 1000)) << "whole milliseconds, to type back";
  // Four scans of A0 and A1 were sent, and no recording was made.
  const std::string heard = lab.box.transcript();
  std::size_t reads = 0;
  // Counts carriage returns in what the box heard: four scans of two channels make at least eight.
  for (std::size_t at = heard.find("\r"); at != std::string::npos; at = heard.find("\r", at + 1)) ++reads;
  EXPECT_GE(reads, 8u) << heard;
  EXPECT_EQ(lab.session.latest(), nullptr);

  // The figure is a start's interval as it stands.
  const std::string interval = figures[1].str();
  EXPECT_EQ(started_id(lab.post("/api/start", lab.with_port("\"setup\":{\"channels\":[{\"channel\":\"A0\"},{\"channel\":"
                                                            "\"A1\"}]},\"interval\":\"" + interval + "\",\"duration\":\"\""))),
            1);
  const auto busy = lab.post("/api/measure-interval", lab.with_port(std::string(a0_a1) + ",\"duration\":\"\""));
  ASSERT_TRUE(busy);
  // Timing needs the box for itself, so it is refused during a recording just like a setting by
  // hand.
  EXPECT_EQ(busy->status, 409) << busy->body;
  EXPECT_NE(busy->body.find("recording 1 runs on"), std::string::npos) << busy->body;
  // The recording has no end of its own; it is stopped and waited for, so that it is over before
  // the fixture is taken down.
  lab.post("/api/stop", "{\"id\":1}");
  EXPECT_TRUE(lab.wait_for_end(1));
}

// With output actions the figure leaves room beside a scan for the longest
// (A0's 0.112 s plus 3 V sent twice at 9600 baud: 0.13 s), even where the
// box answers at once and the scans alone call for less, and a start at it
// takes the actions and performs them.
TEST(LabRecordings, TheShortestIntervalWithActionsLeavesThemRoomAndAStartAtItPerformsThem) {
  LabFixture lab;
  // One string serves both requests, so the figure is measured for exactly the setup that is
  // started. It holds no interval; the start adds the measured one.
  const std::string setup = "\"setup\":{\"channels\":[{\"channel\":\"A0\"}],\"actions\":["
                            "{\"at_seconds\":0.3,\"output_volts\":3},"
                            "{\"at_seconds\":0.5,\"binary_output\":\"B3\",\"on\":true}]},\"duration\":\"1s\"";
  const auto measured = lab.post("/api/measure-interval", lab.with_port(setup));
  ASSERT_TRUE(measured);
  ASSERT_EQ(measured->status, 200) << measured->body;
  std::smatch figures;
  ASSERT_TRUE(std::regex_match(measured->body, figures,
                               std::regex(R"(\{"seconds":([0-9.]+),"slowest":[0-9.e-]+,"room_for_actions":(true|false)\})")))
      << measured->body;
  const double seconds = std::stod(figures[1]);
  // The lower bound holds whichever way the figure came about, from the scans or from the actions.
  EXPECT_GE(seconds, 0.13 - 1e-9) << measured->body;
  // True means that the scans alone called for less and the figure was raised for the actions, so
  // it must be 0.13 exactly. False means that the scans already needed that much, and the figure
  // may then be higher.
  if (figures[2] == "true") {
    EXPECT_DOUBLE_EQ(seconds, 0.13) << "raised no further than the actions need: " << measured->body;
  }

  const int id = started_id(lab.post("/api/start", lab.with_port(setup + ",\"interval\":\"" + figures[1].str() + "\"")));
  ASSERT_EQ(id, 1) << "a start at the measured figure is not refused";
  ASSERT_TRUE(lab.wait_for_end(id));
  // Level 153 is 3 V and the fourth bit is B3, so both actions reached the box at the measured
  // interval.
  EXPECT_TRUE(lab.box_state_holds("level=153")) << lab.box.state();
  EXPECT_TRUE(lab.box_state_holds("bits=000100")) << lab.box.state();
  const auto csv = lab.client().Get("/recordings/1/recording-1.csv");
  ASSERT_TRUE(csv);
  EXPECT_NE(csv->body.find("output set to 3 V at 0."), std::string::npos) << csv->body;
  EXPECT_NE(csv->body.find("B3 on at 0."), std::string::npos) << csv->body;
}

// The setup is checked as for a start, but before any scan is sent. All cases share one box, so a
// single empty transcript at the end covers them all.
TEST(LabRecordings, ASetupARunWouldRefuseIsRefusedBeforeTheTimedScans) {
  LabFixture lab;
  struct Case {
    const char* what;
    std::string body;
    const char* reason;
  };
  // Sends no interval, since that is what the request asks for. The default run of 10 s is long
  // enough for the action at 1 s, so that case can fail only on its 7 V.
  const auto measure = [&](const std::string& setup, const std::string& duration = "10s") {
    return lab.with_port("\"setup\":" + setup + ",\"duration\":\"" + duration + "\"");
  };
  // Two cases sit on limits: a trigger level of 9 V is above the 5 V an input can read, and an
  // action at 3 s in a run of 3 s already counts as beyond it.
  const Case cases[] = {
      {"no channel", measure("{\"channels\":[]}"), "tick at least one"},
      {"no port", "{\"setup\":{\"channels\":[{\"channel\":\"A0\"}]},\"duration\":\"1s\"}", "no port"},
      {"a calibration with two equal points",
       measure("{\"channels\":[{\"channel\":\"A0\",\"points\":[{\"reading\":1,\"value\":0},{\"reading\":1,\"value\":9}]}]}"),
       "same reading"},
      {"a trigger the channel never reaches",
       measure("{\"channels\":[{\"channel\":\"A0\"}],\"trigger\":{\"channel\":\"A0\",\"edge\":\"rising\",\"level\":9}}"),
       "can never come"},
      {"an action at the end of the run",
       measure("{\"channels\":[{\"channel\":\"A0\"}],\"actions\":[{\"at_seconds\":3,\"output_volts\":3}]}", "3s"),
       "actions[0]: an action at 3 s is beyond the run: it lasts 3 s"},
      {"an output beyond 5 V",
       measure("{\"channels\":[{\"channel\":\"A0\"}],\"actions\":[{\"at_seconds\":1,\"output_volts\":7}]}"), "0 to 5 V"},
      {"a duration that is no time", measure("{\"channels\":[{\"channel\":\"A0\"}]}", "soon"), "'soon'"},
  };
  for (const Case& c : cases) {
    const auto got = lab.post("/api/measure-interval", c.body);
    ASSERT_TRUE(got) << c.what;
    EXPECT_EQ(got->status, 400) << c.what;
    EXPECT_NE(got->body.find(c.reason), std::string::npos) << c.what << ": " << got->body;
  }
  EXPECT_EQ(lab.box.transcript(), "") << "the box heard nothing";
  EXPECT_EQ(lab.session.latest(), nullptr);
}

// The duration is empty, so the trigger's timeout of 0.6 s is what ends this recording. A0 reads
// 128 × 5 / 255, about 2.51 V, on each scan.
TEST(LabRecordings, ATriggerThatNeverComesEndsTheRecordingWithItsReason) {
  LabFixture lab;
  // A0 answers a steady 2.51 V: it never rises through 4 V.
  const int id = started_id(lab.post(
      "/api/start", lab.with_port("\"interval\":\"0.25\",\"duration\":\"\",\"setup\":{\"channels\":"
                                  "[{\"channel\":\"A0\"}],\"trigger\":{\"channel\":\"A0\",\"edge\":\"rising\","
                                  "\"level\":4,\"timeout_seconds\":0.6}}")));
  ASSERT_EQ(id, 1);
  ASSERT_TRUE(lab.wait_for_end(id));
  const auto recording = lab.session.recording(id);
  // Readings taken while waiting for the trigger are not kept as rows, so the store is empty.
  EXPECT_EQ(recording->store()->count(), 0u);
  // The recording started normally with an id, so the reason is found in the recording itself and
  // not in the answer to the start.
  EXPECT_NE(recording->failure().find("trigger"), std::string::npos) << recording->failure();
  EXPECT_NE(lab.session.state_json().find("\"trigger\":true"), std::string::npos);
}

}  // namespace
}  // namespace orphy::lab::testing
