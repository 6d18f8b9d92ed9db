// Starting the user's browser on a page: the system's own opener, behind
// this seam so that each platform has its one way.
#pragma once

#include <string>

namespace orphy::lab {

// Starts the opener on `url` without waiting for it; returns why it could
// not, or "". The URL is one argument of the opener, never a shell's text.
std::string open_in_browser(const std::string& url);

}  // namespace orphy::lab
