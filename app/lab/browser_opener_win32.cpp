#include <windows.h>
#include <shellapi.h>

#include <cstdint>
#include <cwchar>
#include <cstdlib>

#include "app/lab/browser_opener.h"
#include "app/windows_text.h"

namespace orphy::lab {

// The shell's handler of http addresses (the user's default browser), or
// the program ORPHY_BROWSER names (a user's own choice). The address is
// quoted as one argument: it holds no space and no quote.
std::string open_in_browser(const std::string& url) {
  const wchar_t* chosen = _wgetenv(L"ORPHY_BROWSER");
  const bool own = chosen && *chosen;
  const std::wstring file = own ? std::wstring(chosen) : app::wide_of(url);
  const std::wstring argument = app::wide_of("\"" + url + "\"");
  const HINSTANCE result =
      ShellExecuteW(nullptr, L"open", file.c_str(), own ? argument.c_str() : nullptr, nullptr, SW_SHOWNORMAL);
  // Values up to 32 are the reasons it failed.
  if (const auto code = reinterpret_cast<std::intptr_t>(result); code <= 32)
    return "cannot start " + (own ? app::utf8_of(chosen) : std::string("the browser")) + " (Windows error " +
           std::to_string(code) + ")";
  return {};
}

}  // namespace orphy::lab
