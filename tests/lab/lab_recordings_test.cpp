// The lab's recordings: run by the program, one per box, kept for the
// session with their files.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app/lab/lab_downloads.h"
#include "tests/lab/lab_fixture.h"

namespace orphy::lab::testing {
namespace {

constexpr const char* a0_a1 = "\"channels\":[{\"channel\":\"A0\"},{\"channel\":\"A1\"}],\"interval\":\"0.25\"";

int started_id(const httplib::Result& result) {
  if (!result || result->status != 200) return -1;
  return std::stoi(result->body.substr(result->body.find(':') + 1));
}

TEST(LabRecordings, OneRecordingPerBoxAndNoHandSettingWhileItRuns) {
  LabFixture lab;
  const int first = started_id(lab.post("/api/start", lab.with_port(std::string(a0_a1) + ",\"duration\":\"\"")));
  ASSERT_EQ(first, 1);

  const auto second = lab.post("/api/start", lab.with_port(std::string(a0_a1) + ",\"duration\":\"1s\""));
  ASSERT_TRUE(second);
  EXPECT_EQ(second->status, 409);
  EXPECT_NE(second->body.find("recording 1 runs on"), std::string::npos) << second->body;
  for (const auto& [path, body] : {std::pair{"/api/output", lab.with_port("\"volts\":2")},
                                   std::pair{"/api/binary", lab.with_port("\"output\":\"B0\",\"on\":true")},
                                   std::pair{"/api/measure", lab.with_port("\"channel\":\"A0\"")}}) {
    const auto refused = lab.post(path, body);
    ASSERT_TRUE(refused) << path;
    EXPECT_EQ(refused->status, 409) << path << refused->body;
    EXPECT_NE(refused->body.find("stop it first"), std::string::npos) << refused->body;
  }
  EXPECT_EQ(lab.box.state().find("bits=1"), std::string::npos) << "the refused setting never reached the box";

  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  const auto stopped = lab.post("/api/stop", "{\"id\":1}");
  ASSERT_TRUE(stopped);
  EXPECT_EQ(stopped->status, 200);
  ASSERT_TRUE(lab.wait_for_end(1));
  EXPECT_GE(lab.session.recording(1)->store()->count(), 2u);

  // Once it has ended, the box is free again.
  const auto measured = lab.post("/api/measure", lab.with_port("\"channel\":\"A1\""));
  ASSERT_TRUE(measured);
  EXPECT_EQ(measured->status, 200) << measured->body;
  EXPECT_EQ(measured->body, "{\"volts\":1}") << "51 of 255 is 1 V";
  EXPECT_EQ(started_id(lab.post("/api/start", lab.with_port(std::string(a0_a1) + ",\"duration\":\"0.5s\""))), 2);
  EXPECT_TRUE(lab.wait_for_end(2));
}

TEST(LabRecordings, TheFilesOfARecordingHoldItsRowsInEachFormat) {
  LabFixture lab;
  const int id = started_id(lab.post("/api/start", lab.with_port(std::string(a0_a1) + ",\"duration\":\"1s\"")));
  ASSERT_EQ(id, 1);
  ASSERT_TRUE(lab.wait_for_end(id));
  auto client = lab.client();
  struct Case {
    std::string name;
    std::string header;
    std::string first_cells;
  };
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
    EXPECT_EQ(lines, 1 + 4) << c.name << ": the header and 1 s at 0.25 s\n" << text;
    const std::string first_row = text.substr(text.find('\n') + 1);
    EXPECT_TRUE(first_row.starts_with(c.first_cells)) << c.name << "\n" << text;
  }
  const auto csv = client.Get("/recordings/1/recording-1.csv");
  EXPECT_NE(csv->body.find(",2.5098039215686274,1.0,\n"), std::string::npos) << "128 and 51 of 255 in volts\n" << csv->body;

  const auto plot = client.Get("/recordings/1/recording-1.svg");
  ASSERT_TRUE(plot);
  EXPECT_EQ(plot->status, 200);
  EXPECT_EQ(plot->get_header_value("Content-Type"), "image/svg+xml");
  EXPECT_NE(plot->body.find("<svg"), std::string::npos);
  EXPECT_NE(plot->body.find("A1 (V)"), std::string::npos);

  for (const char* missing : {"/recordings/2/recording-2.csv", "/recordings/1/recording-2.csv",
                              "/recordings/1/recording-1.xls", "/recordings/x/recording-1.csv", "/recordings/1"}) {
    const auto got = client.Get(missing);
    ASSERT_TRUE(got) << missing;
    EXPECT_EQ(got->status, 404) << missing;
  }
}

TEST(LabRecordings, TheLiveChartFollowsTheRecordingStartedLast) {
  LabFixture lab;
  auto client = lab.client();
  const auto before = client.Get("/live/meta");
  ASSERT_TRUE(before);
  EXPECT_NE(before->body.find("\"channels\":null"), std::string::npos) << before->body;
  const auto page = client.Get("/live/");
  ASSERT_TRUE(page);
  EXPECT_NE(page->body.find("view.js"), std::string::npos) << "the view's own page";

  ASSERT_EQ(started_id(lab.post("/api/start", lab.with_port(std::string(a0_a1) + ",\"duration\":\"0.4s\""))), 1);
  ASSERT_TRUE(lab.wait_for_end(1));
  const auto meta = client.Get("/live/meta");
  EXPECT_NE(meta->body.find(lab.session.recording(1)->session()), std::string::npos);
  EXPECT_NE(meta->body.find("\"name\":\"A1\""), std::string::npos) << meta->body;
  const auto rows = client.Get("/live/rows?from=0");
  EXPECT_NE(rows->body.find("\"next\":2"), std::string::npos) << rows->body;

  ASSERT_EQ(started_id(lab.post("/api/start",
                                lab.with_port("\"channels\":[{\"channel\":\"B2\"}],\"interval\":\"0.2\",\"duration\":\"0.2s\""))),
            2);
  ASSERT_TRUE(lab.wait_for_end(2));
  const auto next = client.Get("/live/meta");
  EXPECT_NE(next->body.find(lab.session.recording(2)->session()), std::string::npos);
  EXPECT_NE(next->body.find("\"name\":\"B2\""), std::string::npos) << next->body;
}

TEST(LabRecordings, AStartThatCannotWorkIsRefusedBeforeAnythingIsSent) {
  LabFixture lab;
  struct Case {
    const char* what;
    std::string body;
    const char* reason;
  };
  const Case cases[] = {
      {"no channel", lab.with_port("\"channels\":[],\"interval\":\"1\",\"duration\":\"1s\""), "tick at least one"},
      {"an unknown channel", lab.with_port("\"channels\":[{\"channel\":\"A8\"}],\"interval\":\"1\",\"duration\":\"1s\""),
       "unknown channel 'A8'"},
      {"a channel twice",
       lab.with_port("\"channels\":[{\"channel\":\"A1\"},{\"channel\":\"a1\"}],\"interval\":\"1\",\"duration\":\"1s\""),
       "ticked twice"},
      {"an interval below one scan", lab.with_port(std::string(a0_a1).replace(std::string(a0_a1).find("0.25"), 4, "0.01") +
                                                   ",\"duration\":\"1s\""),
       "shortest possible is"},
      {"no interval", lab.with_port("\"channels\":[{\"channel\":\"A0\"}],\"duration\":\"1s\""), "interval wants"},
      {"a duration that is no time", lab.with_port(std::string(a0_a1) + ",\"duration\":\"soon\""), "'soon'"},
      {"no port", "{\"channels\":[{\"channel\":\"A0\"}],\"interval\":\"1\",\"duration\":\"1s\"}", "no port"},
      {"a calibration", lab.with_port(std::string(a0_a1) + ",\"duration\":\"1s\",\"calibrations\":[{\"channel\":\"A0\"}]"),
       "engine"},
      {"a trigger", lab.with_port(std::string(a0_a1) + ",\"duration\":\"1s\",\"trigger\":{\"channel\":\"A0\"}"), "engine"},
      {"output actions", lab.with_port(std::string(a0_a1) + ",\"duration\":\"1s\",\"actions\":[{\"at\":\"1s\"}]"), "engine"},
  };
  for (const Case& c : cases) {
    const auto got = lab.post("/api/start", c.body);
    ASSERT_TRUE(got) << c.what;
    EXPECT_EQ(got->status, 400) << c.what;
    EXPECT_NE(got->body.find(c.reason), std::string::npos) << c.what << ": " << got->body;
  }
  const auto nowhere = lab.post("/api/start", "{\"port\":\"" + lab.box.folder() + "/none\"," + std::string(a0_a1) +
                                                  ",\"duration\":\"1s\"}");
  ASSERT_TRUE(nowhere);
  EXPECT_EQ(nowhere->status, 502) << nowhere->body;
  EXPECT_NE(nowhere->body.find("cannot open"), std::string::npos) << nowhere->body;
  EXPECT_EQ(lab.box.transcript(), "");
  EXPECT_EQ(lab.session.latest(), nullptr);
}

}  // namespace
}  // namespace orphy::lab::testing
