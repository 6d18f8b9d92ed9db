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

// The USB identity as sysfs gives it: hex ids, the serial attribute; what
// is missing or no 16-bit hex number stays 0 or "".
TEST_F(FakeTree, UsbAdaptersCarryVendorProductAndSerial) {
  struct Case {
    const char* tty;
    const char* vendor;   // nullptr: no such attribute
    const char* product;
    const char* serial;
    int want_vendor, want_product;
    const char* want_serial;
  };
  const std::vector<Case> cases{
      {"ttyUSB0", "0403", "6001", "A9X1B2C3", 0x0403, 0x6001, "A9X1B2C3"},
      {"ttyUSB1", "10c4", "EA60", nullptr, 0x10c4, 0xea60, ""},
      {"ttyUSB2", "04O3", "123456", "x", 0, 0, "x"},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const std::string usb = "pci0000:00/usb1/1-" + std::to_string(i);
    tty(cases[i].tty, usb + "/1-" + std::to_string(i) + ":1.0/" + cases[i].tty);
    const fs::path dir = root_ / "sys/devices" / usb;
    write(dir / "idVendor", std::string(cases[i].vendor) + "\n");
    write(dir / "idProduct", std::string(cases[i].product) + "\n");
    if (cases[i].serial) write(dir / "serial", std::string(cases[i].serial) + "\n");
  }
  tty("ttyS0", "platform/serial8250/tty/ttyS0", "4");
  const std::vector<FoundPort> found = scan_ports_under(places_);
  ASSERT_EQ(found.size(), cases.size() + 1);
  EXPECT_EQ(found[0].path, dev("ttyS0"));
  EXPECT_EQ(found[0].usb_vendor_id, 0);
  EXPECT_EQ(found[0].serial_number, "");
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const FoundPort& port = found[i + 1];
    EXPECT_EQ(port.path, dev(cases[i].tty));
    EXPECT_EQ(port.usb_vendor_id, cases[i].want_vendor) << port.path;
    EXPECT_EQ(port.usb_product_id, cases[i].want_product) << port.path;
    EXPECT_EQ(port.serial_number, cases[i].want_serial) << port.path;
  }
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
