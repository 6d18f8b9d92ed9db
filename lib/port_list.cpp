// orphy_list_ports: the platform's scan copied into the caller's array.
#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "lib/port_scan.h"
#include "orphy/orphy.h"

namespace {

// N is deduced from the array itself. The comparison is strict because the terminator needs a
// byte: a field of 8 holds at most 7 characters.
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

extern "C" orphy_status orphy_list_ports(orphy_port_info* ports, size_t capacity, size_t* count) {
  // A null array with capacity 0 is allowed, so a caller can first ask only for the count.
  if (count == nullptr || (ports == nullptr && capacity > 0)) return ORPHY_ERR_ARGUMENT;
  try {
    std::vector<orphy::ports::FoundPort> found = orphy::ports::scan_ports();
    // A path that the entry cannot hold whole could not be opened by it.
    const orphy_port_info sizes{};
    // Dropped before counting, so that count matches the entries a large enough array would get.
    std::erase_if(found, [&](const orphy::ports::FoundPort& port) { return !fits(port.path, sizes.path); });
    *count = found.size();
    for (std::size_t i = 0; i < found.size() && i < capacity; ++i) {
      orphy_port_info& info = ports[i];
      copy_text(found[i].path, info.path);
      // A link that is too long becomes "" because a cut one would be a different path; maker and
      // product are only for reading and may be cut.
      copy_text(fits(found[i].by_id, info.by_id) ? found[i].by_id : std::string(), info.by_id);
      copy_text(found[i].manufacturer, info.manufacturer);
      copy_text(found[i].product, info.product);
      info.com_number = found[i].com_number;
    }
    return capacity < found.size() ? ORPHY_ERR_TOO_SMALL : ORPHY_OK;
  } catch (const std::bad_alloc&) {
    return ORPHY_ERR_NO_MEMORY;
  } catch (...) {
    return ORPHY_ERR_NO_MEMORY;
  }
}
