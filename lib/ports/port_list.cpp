// orphy_list_ports: the platform's scan copied into the caller's array.
#include <algorithm>
#include <cstring>
#include <string>

#include "lib/last_error.h"
#include "lib/ports/port_scan.h"
#include "orphy/orphy.h"

namespace {

template <std::size_t N>
bool fits(const std::string& text, const char (&)[N]) {
  return text.size() < N;
}

template <std::size_t N>
void copy_text(const std::string& text, char (&field)[N]) {
  const std::size_t length = std::min(text.size(), N - 1);
  std::memcpy(field, text.data(), length);
  field[length] = '\0';
}

}  // namespace

using orphy::lib::failure;
using orphy::lib::success_or;

extern "C" ORPHY_API orphy_status orphy_list_ports(orphy_port_info* ports, size_t capacity, size_t* count) {
  if (count == nullptr) return failure(ORPHY_ERR_ARGUMENT, "orphy_list_ports: count must not be NULL");
  if (ports == nullptr && capacity > 0)
    return failure(ORPHY_ERR_ARGUMENT, "orphy_list_ports: ports is NULL but capacity is not 0");
  try {
    std::vector<orphy::ports::FoundPort> found = orphy::ports::scan_ports();
    // A path that the entry cannot hold whole could not be opened by it.
    const orphy_port_info sizes{};
    std::erase_if(found, [&](const orphy::ports::FoundPort& port) { return !fits(port.path, sizes.path); });
    *count = found.size();
    for (std::size_t i = 0; i < found.size() && i < capacity; ++i) {
      orphy_port_info& info = ports[i];
      copy_text(found[i].path, info.path);
      copy_text(fits(found[i].by_id, info.by_id) ? found[i].by_id : std::string(), info.by_id);
      copy_text(found[i].manufacturer, info.manufacturer);
      copy_text(found[i].product, info.product);
      info.com_number = found[i].com_number;
    }
    if (capacity < found.size())
      return failure(ORPHY_ERR_TOO_SMALL, std::to_string(found.size()) + " ports found, room for " +
                                              std::to_string(capacity));
    return success_or(ORPHY_OK);
  } catch (...) {
    return failure(ORPHY_ERR_NO_MEMORY, "orphy_list_ports: out of memory");
  }
}
