// orphy_list_ports through the library: its arguments, the array too small,
// and a pseudo-terminal that ComN: leads to, listed with its number.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "orphy/orphy.h"

namespace {

namespace fs = std::filesystem;

TEST(ListPorts, RefusesMissingOutputsAndCountsWithoutAnArray) {
  std::size_t count = 99;
  orphy_port_info one{};
  EXPECT_EQ(orphy_list_ports(&one, 1, nullptr), ORPHY_ERR_ARGUMENT);
  EXPECT_EQ(orphy_list_ports(nullptr, 3, &count), ORPHY_ERR_ARGUMENT);
  EXPECT_EQ(count, 99u);
  const orphy_status status = orphy_list_ports(nullptr, 0, &count);
  EXPECT_TRUE(status == ORPHY_OK || status == ORPHY_ERR_TOO_SMALL) << orphy_status_text(status);
  EXPECT_EQ(status == ORPHY_OK, count == 0);
}

// A pseudo-terminal linked where ORPHY_COM4 says, as orphy-box does.
class PseudoTerminalOnCom4 : public ::testing::Test {
 protected:
  void SetUp() override {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master_, 0);
    ASSERT_EQ(grantpt(master_), 0);
    ASSERT_EQ(unlockpt(master_), 0);
    std::string pattern = (fs::temp_directory_path() / "orphy-list-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    link_ = (folder_ / "com4").string();
    fs::create_symlink(ptsname(master_), link_);
    setenv("ORPHY_COM4", link_.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("ORPHY_COM4");
    fs::remove_all(folder_);
    close(master_);
  }

  int master_ = -1;
  fs::path folder_;
  std::string link_;
};

TEST_F(PseudoTerminalOnCom4, IsListedUnderItsLinkWithItsComNumber) {
  std::vector<orphy_port_info> ports(64);
  std::size_t count = 0;
  ASSERT_EQ(orphy_list_ports(ports.data(), ports.size(), &count), ORPHY_OK);
  ASSERT_LE(count, ports.size());
  int found = 0;
  for (std::size_t i = 0; i < count; ++i) {
    if (link_ == ports[i].path) {
      ++found;
      EXPECT_EQ(ports[i].com_number, 4);
      EXPECT_STREQ(ports[i].manufacturer, "");
    } else {
      EXPECT_NE(ports[i].com_number, 4) << ports[i].path;
    }
  }
  EXPECT_EQ(found, 1);
}

TEST_F(PseudoTerminalOnCom4, AnArrayTooSmallGetsTheFirstEntriesAndTheFullCount) {
  std::size_t all = 0;
  ASSERT_EQ(orphy_list_ports(nullptr, 0, &all), ORPHY_ERR_TOO_SMALL);
  ASSERT_GE(all, 1u);
  std::vector<orphy_port_info> ports(all + 1);
  std::memset(ports.data(), 0x5a, ports.size() * sizeof ports[0]);
  std::size_t count = 0;
  EXPECT_EQ(orphy_list_ports(ports.data(), all - 1, &count), ORPHY_ERR_TOO_SMALL);
  EXPECT_EQ(count, all);
  for (std::size_t i = 0; i + 1 < all; ++i) EXPECT_LT(std::strlen(ports[i].path), sizeof ports[i].path);
  EXPECT_EQ(static_cast<unsigned char>(ports[all - 1].path[0]), 0x5a) << "written past the capacity";
}

// A caller built against a later, larger orphy_port_details, and one whose
// entry is too small for any version.
struct LaterDetails {
  orphy_port_details known;
  int added_later;
};

TEST_F(PseudoTerminalOnCom4, DetailsHonourTheCallersEntrySize) {
  std::vector<LaterDetails> later(64);
  std::memset(later.data(), 0x5a, later.size() * sizeof later[0]);
  std::size_t count = 0;
  ASSERT_EQ(orphy_list_port_details(&later[0].known, sizeof later[0], later.size(), &count), ORPHY_OK);
  ASSERT_LE(count, later.size());
  int found = 0;
  for (std::size_t i = 0; i < count; ++i) {
    EXPECT_EQ(later[i].added_later, 0) << "the field the library does not know is zeroed";
    if (link_ != later[i].known.path) continue;
    ++found;
    EXPECT_EQ(later[i].known.com_number, 4);
    EXPECT_EQ(later[i].known.usb_vendor_id, 0) << "a pseudo-terminal has no USB device";
    EXPECT_STREQ(later[i].known.serial_number, "");
  }
  EXPECT_EQ(found, 1);
  EXPECT_EQ(static_cast<unsigned char>(later[count].known.path[0]), 0x5a) << "written past the count";

  orphy_port_details one{};
  EXPECT_EQ(orphy_list_port_details(&one, ORPHY_PORT_DETAILS_MIN_SIZE - 1, 1, &count), ORPHY_ERR_ARGUMENT);
  EXPECT_EQ(orphy_list_port_details(&one, sizeof one, 1, nullptr), ORPHY_ERR_ARGUMENT);
  EXPECT_EQ(orphy_list_port_details(nullptr, sizeof one, 1, &count), ORPHY_ERR_ARGUMENT);
}

TEST_F(PseudoTerminalOnCom4, IsNoLongerListedOnceItsLinkLeadsNowhere) {
  fs::remove(link_);
  fs::create_symlink(folder_ / "gone", link_);
  std::vector<orphy_port_info> ports(64);
  std::size_t count = 0;
  ASSERT_EQ(orphy_list_ports(ports.data(), ports.size(), &count), ORPHY_OK);
  for (std::size_t i = 0; i < count; ++i) EXPECT_NE(link_, ports[i].path);
}

}  // namespace
