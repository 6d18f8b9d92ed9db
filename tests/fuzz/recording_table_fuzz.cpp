// The reader of `orphy plot` on any bytes: it reads the file or names a
// line and a reason, never more; what it reads always plots to a whole,
// well-formed SVG, whatever bytes its header's names hold.
#include <libxml/parser.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/recording_table.h"
#include "app/svg_plot.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

// Every attribute value holds finite numbers: texts from the file are
// escaped, so '="' only ever opens an attribute.
bool attributes_finite(const std::string& svg) {
  for (std::size_t at = svg.find("=\""); at != std::string::npos; at = svg.find("=\"", at + 2)) {
    const std::size_t end = svg.find('"', at + 2);
    if (end == std::string::npos) return false;
    const std::string_view value(svg.data() + at + 2, end - at - 2);
    if (value.find("nan") != std::string_view::npos || value.find("inf") != std::string_view::npos) return false;
  }
  return true;
}

bool well_formed(const std::string& svg) {
  xmlDocPtr doc = xmlReadMemory(svg.data(), static_cast<int>(svg.size()), "plot.svg", nullptr,
                                XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  xmlFreeDoc(doc);
  xmlResetLastError();
  return doc != nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  orphy::fuzz::current_input = text;
  orphy::app::RecordingTable table;
  const orphy::app::ReadResult read = orphy::app::read_recording(text, table);
  const std::size_t lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
  FUZZ_CHECK(read.line >= 1 && read.line <= lines);
  if (!read.ok) {
    FUZZ_CHECK(!read.why.empty());
    return 0;
  }
  FUZZ_CHECK(!table.columns.empty() && table.values.size() == table.columns.size());
  FUZZ_CHECK(!table.elapsed.empty());
  for (std::size_t row = 0; row < table.elapsed.size(); ++row) {
    FUZZ_CHECK(std::isfinite(table.elapsed[row]));
    FUZZ_CHECK(row == 0 || table.elapsed[row] >= table.elapsed[row - 1]);
  }
  for (const auto& column : table.values) FUZZ_CHECK(column.size() == table.elapsed.size());
  const std::string svg = orphy::app::render_svg(table, "fuzz");
  FUZZ_CHECK(svg.size() >= 7 && svg.compare(svg.size() - 7, 7, "</svg>\n") == 0);
  FUZZ_CHECK(attributes_finite(svg));
  FUZZ_CHECK(well_formed(svg));
  return 0;
}
