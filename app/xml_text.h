// Text from outside (file names, column names) made safe to put inside an
// XML element or attribute.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace orphy::app {

// Valid UTF-8 is kept; anything else is read as Windows-1252, the likeliest
// source of stray bytes in a file name or a spreadsheet's header. Characters
// XML 1.0 forbids become U+FFFD; & < > " ' are escaped.
std::string xml_text(std::string_view bytes);

// How many characters xml_text(bytes) shows, for measuring a label.
std::size_t shown_length(std::string_view bytes);

}  // namespace orphy::app
