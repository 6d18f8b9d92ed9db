// The lab's setup files: saved from the page's controls, loaded back into
// them, read by the library either way.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>

#include "tests/lab/lab_fixture.h"

namespace orphy::lab::testing {
namespace {

using nlohmann::json;

json answer(const httplib::Result& result) {
  if (!result) return json{{"transport", "failed"}};
  json body = json::parse(result->body, nullptr, false);
  body["status"] = result->status;
  return body;
}

// A calibration typed as two points is saved as those points and loaded as
// them again, not as two points of its own on the line; the kept volts too.
TEST(LabSetupFile, SavedAndLoadedKeepsTheUsersPointsAndTheKeptVolts) {
  LabFixture lab;
  const json page = {
      {"channels",
       json::array({{{"channel", "A0"}, {"name", "T"}, {"unit", "°C"},
                     {"points", json::array({{{"reading", 2.51}, {"value", 20}}, {{"reading", 0.25}, {"value", -3.5}}})}},
                    {{"channel", "A1"}}})},
      {"keep_volts", true}};
  const json saved = answer(lab.post("/api/check-setup", json{{"setup", page}, {"interval", "0.5"}, {"duration", "1m"}}.dump()));
  ASSERT_EQ(saved["status"], 200) << saved;
  const json file = json::parse(saved["text"].get<std::string>());
  EXPECT_EQ(file["channels"][0]["points"], page["channels"][0]["points"]) << file;
  EXPECT_FALSE(file["channels"][0].contains("scale")) << "points alone: a reader of either kind takes them";
  EXPECT_EQ(file["keep_volts"], true);
  EXPECT_EQ(file["interval_seconds"], 0.5);
  EXPECT_EQ(file["duration_seconds"], 60);

  const json loaded = answer(lab.post("/api/read-setup", json{{"text", saved["text"]}}.dump()));
  ASSERT_EQ(loaded["status"], 200) << loaded;
  const json& t = loaded["channels"][0];
  EXPECT_EQ(t["points"], page["channels"][0]["points"]) << loaded;
  EXPECT_NEAR(t["scale"].get<double>() * 2.51 + t["offset"].get<double>(), 20, 1e-9) << "and the line through them";
  EXPECT_TRUE(loaded["channels"][1]["points"].is_null()) << loaded;
  EXPECT_EQ(loaded["keep_volts"], true);
  EXPECT_EQ(loaded["interval"], 0.5);
  EXPECT_EQ(loaded["duration"], 60);
}

// A file that gives scale and offset, as files written before did, still
// loads: no points, the line itself, and no kept volts unless it says so.
TEST(LabSetupFile, AFileWithScaleAndOffsetStillLoads) {
  LabFixture lab;
  const std::string text = R"({"channels": [{"channel": "A2", "name": "U", "unit": "V", "scale": 2, "offset": -1}],
                               "until_stopped": true})";
  const json loaded = answer(lab.post("/api/read-setup", json{{"text", text}}.dump()));
  ASSERT_EQ(loaded["status"], 200) << loaded;
  EXPECT_TRUE(loaded["channels"][0]["points"].is_null()) << loaded;
  EXPECT_EQ(loaded["channels"][0]["scale"], 2);
  EXPECT_EQ(loaded["channels"][0]["offset"], -1);
  EXPECT_EQ(loaded["keep_volts"], false);
  EXPECT_EQ(loaded["until_stopped"], true);

  // Both at once is no file: the library says which field.
  const json both = answer(lab.post(
      "/api/read-setup",
      json{{"text", R"({"channels":[{"channel":"A0","scale":2,"points":[{"reading":0,"value":0},{"reading":1,"value":1}]}]})"}}
          .dump()));
  EXPECT_EQ(both["status"], 400);
  EXPECT_NE(both["error"].get<std::string>().find("either points or scale and offset"), std::string::npos) << both;
}

}  // namespace
}  // namespace orphy::lab::testing
