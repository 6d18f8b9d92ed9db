/*
 * Keeps the words for the latest failure in one string per thread, so threads need no lock and
 * never see each other's text. Failing paths store their words through failure, and settled fills
 * in default words where a failure gave none. Reading leaves the text in place, so a caller can
 * ask for the length first and the words after.
 */
#include "lib/last_error.h"

#include <cstring>

namespace orphy::lib {
namespace {
thread_local std::string last_error_text;

bool text_is_empty() noexcept { return last_error_text.empty(); }
}  // namespace

void clear_last_error() noexcept { last_error_text.clear(); }

void set_last_error(std::string text) { last_error_text = std::move(text); }

orphy_status failure(orphy_status status, std::string text) {
  set_last_error(std::move(text));
  return status;
}

orphy_status failure(orphy_status status, const char* text) noexcept {
  try {
    last_error_text.assign(text);
  } catch (...) {
    // No room even for the words: an empty text is still not a stale one.
    last_error_text.clear();
  }
  return status;
}

orphy_status success_or(orphy_status status) noexcept {
  if (status == ORPHY_OK) clear_last_error();
  return status;
}

orphy_status settled(orphy_status status) noexcept {
  if (status == ORPHY_OK) {
    clear_last_error();
  } else if (text_is_empty()) {
    // The char pointer picks the overload that catches a failed allocation, which this noexcept
    // function needs.
    failure(status, orphy_status_text(status));
  }
  return status;
}

}  // namespace orphy::lib

extern "C" ORPHY_API size_t orphy_last_error(char* text, size_t size) {
  const std::string& words = orphy::lib::last_error_text;
  if (text != nullptr && size > 0) {
    // One byte is kept for the terminator: size 5 gives "port" out of "port busy", and the return
    // value is still 9.
    const size_t copied = words.size() < size - 1 ? words.size() : size - 1;
    std::memcpy(text, words.data(), copied);
    text[copied] = '\0';
  }
  return words.size();
}
