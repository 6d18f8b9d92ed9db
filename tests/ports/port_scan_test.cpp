// The sysfs scan on a fake /sys and /dev: which ttys are ports, the USB
// adapter's names, by-id links, ComN: marks and ComN: paths listed on their own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include "lib/ports/sysfs_ports.h"

namespace orphy::ports {
namespace {

namespace fs = std::filesystem;

class FakeTree : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "orphy-ports-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    places_.sys_root = (root_ / "sys").string();
    places_.dev_root = (root_ / "dev").string();
    fs::create_directories(root_ / "dev");
  }
  void TearDown() override { fs::remove_all(root_); }

  void write(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text;
  }
  // A tty of the tty class; device_dir "" makes a virtual one (no device link).
  void tty(const std::string& name, const std::string& device_dir, const std::string& type = "") {
    const fs::path dir = root_ / "sys/class/tty" / name;
    fs::create_directories(dir);
    if (!device_dir.empty()) {
      fs::create_directories(root_ / "sys/devices" / device_dir);
      fs::create_directory_symlink(root_ / "sys/devices" / device_dir, dir / "device");
    }
    if (!type.empty()) write(dir / "type", type + "\n");
    write(root_ / "dev" / name, "");
  }
  void usb_adapter(const std::string& usb_device, const std::string& maker, const std::string& product) {
    const fs::path dir = root_ / "sys/devices" / usb_device;
    write(dir / "idVendor", "0403\n");
    write(dir / "manufacturer", maker + "\n");
    write(dir / "product", product + "\n");
  }
  std::string dev(const std::string& name) const { return (root_ / "dev" / name).string(); }
  std::string at(const std::string& name) const { return (root_ / name).string(); }

  using Row = std::tuple<std::string, std::string, std::string, std::string, int>;
  std::vector<Row> rows() const {
    std::vector<Row> result;
    for (const FoundPort& port : scan_ports_under(places_))
      result.emplace_back(port.path, port.by_id, port.manufacturer, port.product, port.com_number);
    return result;
  }

  fs::path root_;
  ScanPlaces places_;
};

TEST_F(FakeTree, RealPortsWithTheirUsbNamesByIdLinksAndComNumbers) {
  tty("tty0", "");
  tty("ptmx", "");
  tty("ttyS0", "platform/serial8250/tty/ttyS0", "4");
  tty("ttyS1", "platform/serial8250/tty/ttyS1", "0");  // a slot without a UART
  tty("ttyS10", "platform/serial8250/tty/ttyS10", "4");
  tty("ttyS2", "platform/serial8250/tty/ttyS2", "4");
  const std::string usb = "pci0000:00/0000:00:14.0/usb1/1-2";
  tty("ttyUSB0", usb + "/1-2:1.0/ttyUSB0");
  usb_adapter(usb, "FTDI", "FT232R USB UART");
  tty("ttyACM0", "pci0000:00/0000:00:14.0/usb1/1-3/1-3:1.0");
  usb_adapter("pci0000:00/0000:00:14.0/usb1/1-3", "Arduino (www.arduino.cc)", "Uno");
  const std::string by_id = dev("serial/by-id/usb-FTDI_FT232R_USB_UART_A9X1-if00-port0");
  fs::create_directories(fs::path(by_id).parent_path());
  fs::create_symlink("../../ttyUSB0", by_id);
  fs::create_symlink("../../ttyS9", dev("serial/by-id/dangling"));

  places_.com_paths[0] = dev("ttyS0");
  fs::create_directories(at("ports"));
  fs::create_symlink(by_id, at("ports/com2"));  // ComN: through the by-id link
  places_.com_paths[1] = at("ports/com2");

  const std::vector<Row> expected{
      {dev("ttyACM0"), "", "Arduino (www.arduino.cc)", "Uno", 0},
      {dev("ttyS0"), "", "", "", 1},
      {dev("ttyS2"), "", "", "", 0},
      {dev("ttyS10"), "", "", "", 0},
      {dev("ttyUSB0"), by_id, "FTDI", "FT232R USB UART", 2},
  };
  EXPECT_EQ(rows(), expected);
}

TEST_F(FakeTree, ComPathsOfNoSysfsPortAreListedOnlyWhenTheyLeadToACharacterDevice) {
  tty("ttyS0", "platform/serial8250/tty/ttyS0", "4");
  fs::create_directories(at("ports"));
  // The simulated box's link to its pseudo-terminal stands for any
  // character device that sysfs does not list.
  fs::create_symlink("/dev/null", at("ports/com2"));
  fs::create_symlink(at("ports/gone"), at("ports/com3"));  // the box has stopped
  write(at("ports/com4"), "");                             // a regular file
  fs::create_directory(at("ports/com5"));                  // a folder
  places_.com_paths = {"", at("ports/com2"), at("ports/com3"), at("ports/com4"), at("ports/com5")};

  const std::vector<Row> expected{
      {dev("ttyS0"), "", "", "", 0},
      {at("ports/com2"), "", "", "", 2},
  };
  EXPECT_EQ(rows(), expected);
}

TEST_F(FakeTree, TwoComNumbersOnOneDeviceMarkItWithTheFirst) {
  tty("ttyUSB0", "usb1/1-1/1-1:1.0/ttyUSB0");
  places_.com_paths[2] = dev("ttyUSB0");
  places_.com_paths[3] = dev("ttyUSB0");
  const std::vector<Row> expected{{dev("ttyUSB0"), "", "", "", 3}};
  EXPECT_EQ(rows(), expected);
}

TEST_F(FakeTree, NoSysfsAndNoDevFindsNothing) {
  places_.sys_root = at("missing-sys");
  places_.dev_root = at("missing-dev");
  places_.com_paths[0] = at("missing-dev/ttyS0");
  EXPECT_TRUE(rows().empty());
}

}  // namespace
}  // namespace orphy::ports
