// orphy_probe through the library against orphy-box: a box that answers, one
// that stays silent, and ports that are no box at all.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "orphy/orphy.h"
#include "tests/box/box_process.h"

namespace {

using orphy::box_tests::RunningBox;
using orphy::box_tests::read_file;

std::string last_error() {
  char text[512];
  orphy_last_error(text, sizeof text);
  return text;
}

TEST(Probe, ABoxThatAnswersBinaryInput0AnswersAndIsLeftClosed) {
  RunningBox box({"--binary", "0=1"});
  ASSERT_TRUE(box.ready()) << box.why_not_ready();
  int answers = -1;
  ASSERT_EQ(orphy_probe(box.link().c_str(), &answers), ORPHY_OK) << last_error();
  EXPECT_EQ(answers, 1);
  EXPECT_EQ(last_error(), "");
  EXPECT_EQ(box.transcript(), "XEBIT 0\r");
  // Closed again: a session can open the port at once.
  orphy_box* session = nullptr;
  ASSERT_EQ(orphy_open(box.link().c_str(), &session), ORPHY_OK) << last_error();
  orphy_close(session);
}

TEST(Probe, ABoxThatStaysSilentOrNeverEndsItsReplyDoesNotAnswer) {
  for (const char* mode : {"silent", "no-cr"}) {
    RunningBox box({"--misbehave", mode});
    ASSERT_TRUE(box.ready()) << box.why_not_ready();
    int answers = -1;
    EXPECT_EQ(orphy_probe(box.link().c_str(), &answers), ORPHY_OK) << mode << ": " << last_error();
    EXPECT_EQ(answers, 0) << mode;
  }
}

TEST(Probe, PortsThatCannotBeOpenedGiveTheirStatusAndLeaveAnswersAlone) {
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "orphy-probe-test";
  std::filesystem::create_directories(folder);
  const std::string file = (folder / "not-a-port").string();
  std::ofstream(file) << "kept";
  struct Case {
    std::string port;
    orphy_status status;
  } cases[] = {
      {(folder / "missing").string(), ORPHY_ERR_NO_PORT},
      {file, ORPHY_ERR_NOT_SERIAL},
      {folder.string(), ORPHY_ERR_NOT_SERIAL},
      {"", ORPHY_ERR_ARGUMENT},
  };
  for (const Case& c : cases) {
    int answers = -1;
    EXPECT_EQ(orphy_probe(c.port.c_str(), &answers), c.status) << c.port;
    EXPECT_EQ(answers, -1) << c.port;
    EXPECT_NE(last_error(), "") << c.port;
  }
  EXPECT_EQ(read_file(file), "kept") << "the probe wrote into a regular file";
  int answers = -1;
  EXPECT_EQ(orphy_probe(nullptr, &answers), ORPHY_ERR_ARGUMENT);
  EXPECT_EQ(orphy_probe(file.c_str(), nullptr), ORPHY_ERR_ARGUMENT);
  std::filesystem::remove_all(folder);
}

}  // namespace
