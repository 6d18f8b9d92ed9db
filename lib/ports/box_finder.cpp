// orphy_find_box: the box among the ports it is likely on. Only USB serial
// adapters and the ports ComN: leads to are asked: a probe writes to the
// device, and a modem or another instrument on a built-in port must not get
// bytes nobody asked to send it.
#include <cstring>
#include <string>
#include <vector>

#include "lib/last_error.h"
#include "lib/ports/port_scan.h"
#include "lib/sessions/session_call.h"
#include "orphy/orphy.h"

namespace orphy::lib {
namespace {

std::string last_error_text() {
  std::string text(orphy_last_error(nullptr, 0), '\0');
  orphy_last_error(text.data(), text.size() + 1);
  return text;
}

bool likely(const ports::FoundPort& port) { return port.usb_vendor_id != 0 || port.com_number != 0; }

std::string name_of(const ports::FoundPort& port) {
  std::string name = port.path;
  if (port.com_number != 0) name += " (Com" + std::to_string(port.com_number) + ":)";
  return name;
}

// What the port answered, in words; `answers` set when a box did.
std::string ask(const std::string& path, bool& answers) {
  answers = false;
  orphy_box* box = nullptr;
  if (orphy_open(path.c_str(), &box) != ORPHY_OK) return last_error_text();
  int bit = 0;
  const orphy_status read = orphy_read_bit(box, 0, &bit);
  orphy_close(box);
  switch (read) {
    case ORPHY_OK: answers = true; return "a box answers";
    case ORPHY_ERR_SILENT: return "silent";
    case ORPHY_ERR_BAD_REPLY: return "answers, but not as a box";
    default: return orphy_status_text(read);
  }
}

orphy_status find_box(char* port, std::size_t size) {
  if (port == nullptr || size == 0) return failure(ORPHY_ERR_ARGUMENT, "orphy_find_box: no room for the port");
  port[0] = '\0';
  std::vector<ports::FoundPort> candidates = ports::scan_ports();
  std::erase_if(candidates, [](const ports::FoundPort& found) { return !likely(found); });
  if (candidates.empty())
    return failure(ORPHY_ERR_NO_PORT,
                   "no likely port for a box: no USB serial adapter, and no Com1: .. Com5: that leads to a "
                   "device; give the port's path");
  std::vector<std::string> found;
  std::string tried;
  for (const ports::FoundPort& candidate : candidates) {
    bool answers = false;
    const std::string said = ask(candidate.path, answers);
    if (answers) found.push_back(candidate.path);
    tried += (tried.empty() ? "" : "; ") + name_of(candidate) + ": " + said;
  }
  if (found.empty()) return failure(ORPHY_ERR_NO_PORT, "no box answers on the likely ports: " + tried);
  if (found.size() > 1)
    return failure(ORPHY_ERR_SEVERAL_BOXES, std::to_string(found.size()) + " boxes answer (" + tried +
                                                "); give the path of the one to use");
  if (found.front().size() >= size)
    return failure(ORPHY_ERR_TOO_SMALL, "orphy_find_box: the box is on " + found.front() + ", longer than " +
                                            std::to_string(size - 1) + " bytes");
  std::memcpy(port, found.front().c_str(), found.front().size() + 1);
  return ORPHY_OK;
}

}  // namespace
}  // namespace orphy::lib

extern "C" ORPHY_API orphy_status orphy_find_box(char* port, size_t size) {
  return orphy::lib::guarded([&] { return orphy::lib::find_box(port, size); });
}
