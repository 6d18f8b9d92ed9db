#include "lib/last_error.h"

#include <cstring>

namespace orphy::lib {
namespace {
thread_local std::string last_error_text;
}

void clear_last_error() { last_error_text.clear(); }

void set_last_error(std::string text) { last_error_text = std::move(text); }

orphy_status failure(orphy_status status, std::string text) {
  set_last_error(std::move(text));
  return status;
}

orphy_status success_or(orphy_status status) {
  if (status == ORPHY_OK) clear_last_error();
  return status;
}

}  // namespace orphy::lib

extern "C" ORPHY_API size_t orphy_last_error(char* text, size_t size) {
  const std::string& words = orphy::lib::last_error_text;
  if (text != nullptr && size > 0) {
    const size_t copied = words.size() < size - 1 ? words.size() : size - 1;
    std::memcpy(text, words.data(), copied);
    text[copied] = '\0';
  }
  return words.size();
}
