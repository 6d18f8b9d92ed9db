// orphy_probe: is there a box on this port? One read of binary input 0 on a
// session of its own, as any host would make it.
#include <string>

#include "lib/last_error.h"
#include "lib/sessions/session_call.h"
#include "orphy/orphy.h"

namespace {

std::string last_error_text() {
  std::string text(orphy_last_error(nullptr, 0), '\0');
  orphy_last_error(text.data(), text.size() + 1);
  return text;
}

orphy_status probe(const char* port, int* answers) {
  if (answers == nullptr) return orphy::lib::failure(ORPHY_ERR_ARGUMENT, "orphy_probe: answers must not be NULL");
  orphy_box* box = nullptr;
  if (const orphy_status opened = orphy_open(port, &box); opened != ORPHY_OK) return opened;
  int bit = 0;
  const orphy_status read = orphy_read_bit(box, 0, &bit);
  const std::string why = last_error_text();
  orphy_close(box);
  switch (read) {
    case ORPHY_OK:
      *answers = 1;
      return ORPHY_OK;
    case ORPHY_ERR_SILENT:
    case ORPHY_ERR_BAD_REPLY:
      // The port is there; what is on it is no box that answers.
      *answers = 0;
      return ORPHY_OK;
    default:
      return orphy::lib::failure(read, why);
  }
}

}  // namespace

extern "C" ORPHY_API orphy_status orphy_probe(const char* port, int* answers) {
  return orphy::lib::guarded([&] { return probe(port, answers); });
}
