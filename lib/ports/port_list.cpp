// orphy_list_ports and orphy_list_port_details: the platform's scan copied
// into the caller's array.
#include <algorithm>
#include <cstring>
#include <string>

#include "lib/last_error.h"
#include "lib/ports/port_scan.h"
#include "lib/sessions/session_call.h"
#include "orphy/orphy.h"

namespace {

template <std::size_t N>
bool fits(const std::string& text, const char (&)[N]) {
  return text.size() < N;
}

// Cuts text that is too long to N - 1 bytes and terminates it in every case; bytes after the
// terminator keep their old content.
template <std::size_t N>
void copy_text(const std::string& text, char (&field)[N]) {
  const std::size_t length = std::min(text.size(), N - 1);
  std::memcpy(field, text.data(), length);
  field[length] = '\0';
}

// Works for both entry types, which share these field names; the array sizes are taken from
// whichever type is passed.
template <typename Entry>
void fill_common(const orphy::ports::FoundPort& found, Entry& entry) {
  copy_text(found.path, entry.path);
  // A cut link would name another path, so one that does not fit is left out whole.
  copy_text(fits(found.by_id, entry.by_id) ? found.by_id : std::string(), entry.by_id);
  copy_text(found.manufacturer, entry.manufacturer);
  copy_text(found.product, entry.product);
  entry.com_number = found.com_number;
}

// The scan, without the paths an entry could not hold whole (such a port
// could not be opened by its entry's path).
std::vector<orphy::ports::FoundPort> openable_ports() {
  std::vector<orphy::ports::FoundPort> found = orphy::ports::scan_ports();
  // Only lends the size of its path field. Both listing functions filter by this one size, so the
  // same scan gives them the same count.
  const orphy_port_info sizes{};
  std::erase_if(found, [&](const orphy::ports::FoundPort& port) { return !fits(port.path, sizes.path); });
  return found;
}

// Runs after the entries are filled, so too small an array still holds the first ports. With 3
// found and room for 2, both entries are valid, count is 3 and the text reads "3 ports found, room
// for 2".
orphy_status counted(std::size_t found, std::size_t capacity) {
  if (capacity < found)
    return orphy::lib::failure(ORPHY_ERR_TOO_SMALL,
                               std::to_string(found) + " ports found, room for " + std::to_string(capacity));
  return ORPHY_OK;
}

}  // namespace

using orphy::lib::failure;
using orphy::lib::guarded;

extern "C" ORPHY_API orphy_status orphy_list_ports(orphy_port_info* ports, size_t capacity, size_t* count) {
  return guarded([&] {
    if (count == nullptr) return failure(ORPHY_ERR_ARGUMENT, "orphy_list_ports: count must not be NULL");
    // Null with capacity 0 passes: such a call only learns the count, and gets ORPHY_ERR_TOO_SMALL
    // if there is any port.
    if (ports == nullptr && capacity > 0)
      return failure(ORPHY_ERR_ARGUMENT, "orphy_list_ports: ports is NULL but capacity is not 0");
    const std::vector<orphy::ports::FoundPort> found = openable_ports();
    *count = found.size();
    for (std::size_t i = 0; i < found.size() && i < capacity; ++i) fill_common(found[i], ports[i]);
    return counted(found.size(), capacity);
  });
}

// The caller states the size of its own entry, so a host built with a shorter or longer
// orphy_port_details than the library's can still be served.
extern "C" ORPHY_API orphy_status orphy_list_port_details(orphy_port_details* ports, size_t entry_size,
                                                          size_t capacity, size_t* count) {
  return guarded([&] {
    if (count == nullptr) return failure(ORPHY_ERR_ARGUMENT, "orphy_list_port_details: count must not be NULL");
    if (ports == nullptr && capacity > 0)
      return failure(ORPHY_ERR_ARGUMENT, "orphy_list_port_details: ports is NULL but capacity is not 0");
    // Checked only when there are slots to write; a call that just counts may pass any entry_size.
    if (capacity > 0 && entry_size < ORPHY_PORT_DETAILS_MIN_SIZE)
      return failure(ORPHY_ERR_ARGUMENT, "orphy_list_port_details: entry_size " + std::to_string(entry_size) +
                                             " is smaller than any orphy_port_details (" +
                                             std::to_string(ORPHY_PORT_DETAILS_MIN_SIZE) + ")");
    const std::vector<orphy::ports::FoundPort> found = openable_ports();
    *count = found.size();
    // Slots are reached by byte offset, since indexing ports would step by the library's entry
    // size and not the caller's.
    auto* bytes = reinterpret_cast<unsigned char*>(ports);
    for (std::size_t i = 0; i < found.size() && i < capacity; ++i) {
      // Built in a zeroed local of the library's own size first, so the fields can be filled
      // without regard to how much of them the caller's slot can take.
      orphy_port_details entry{};
      fill_common(found[i], entry);
      entry.usb_vendor_id = found[i].usb_vendor_id;
      entry.usb_product_id = found[i].usb_product_id;
      copy_text(found[i].serial_number, entry.serial_number);
      unsigned char* slot = bytes + i * entry_size;
      // Clears the caller's whole slot, so that fields beyond the library's entry read as zero and
      // not as old memory.
      std::memset(slot, 0, entry_size);
      // The smaller size wins: a shorter slot gets just the leading fields and its neighbour is
      // not touched, while a longer one keeps its zeroed tail.
      std::memcpy(slot, &entry, std::min(entry_size, sizeof entry));
    }
    return counted(found.size(), capacity);
  });
}
