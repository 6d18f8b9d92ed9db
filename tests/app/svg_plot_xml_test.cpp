// The plot stays well-formed XML whatever bytes the names hold: checked by
// libxml2's parser, not by looking for the escapes we expect.
#include <gtest/gtest.h>
#include <libxml/parser.h>

#include <string>

#include "app/svg_plot.h"
#include "app/xml_text.h"

namespace orphy::app {
namespace {

// The parser's first complaint, or "" for a well-formed document.
std::string xml_problem(const std::string& document) {
  xmlDocPtr doc = xmlReadMemory(document.data(), static_cast<int>(document.size()), "plot.svg", nullptr,
                                XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  std::string problem;
  if (!doc) {
    const xmlError* error = xmlGetLastError();
    problem = error && error->message ? error->message : "not well-formed";
  }
  xmlFreeDoc(doc);
  xmlResetLastError();
  return problem;
}

RecordingTable table_named(const std::string& name, const std::string& unit) {
  RecordingTable table;
  table.columns = {{name, unit}, {"A1", "V"}};
  table.elapsed = {0, 1, 2};
  table.values = {{1, 2, 3}, {3, 2, 1}};
  table.first_time = "2026-12-16T08:00:00.000+00:00";
  return table;
}

TEST(SvgPlotXml, HostileNamesStillMakeAWellFormedDocument) {
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"markup", "<A0 & \"x\" 'y'> ]]> <!-- --> <![CDATA["},
      {"Latin-1 e acute", "caf\xe9"},
      {"Windows-1252 quotes and its holes", "\x93q\x94 \x81\x8d\x8f\x90\x9d"},
      {"a lone continuation byte", "a\x80z"},
      {"a cut-off sequence at the end", "ok\xe2\x82"},
      {"an overlong slash", "\xc0\xaf"},
      {"an encoded surrogate", "\xed\xa0\x80"},
      {"past U+10FFFF", "\xf4\x90\x80\x80"},
      {"control characters XML forbids", std::string("a\x01" "b\x1b" "c\x7f", 6) + std::string(1, '\0') + "d"},
      {"U+FFFE and U+FFFF", "\xef\xbf\xbe\xef\xbf\xbf"},
      {"valid UTF-8 of every length", "\xc3\xa9 \xe2\x82\xac \xf0\x9f\x93\x88"},
      {"nothing at all", ""},
  };
  for (const auto& c : cases) {
    const std::string as_name = render_svg(table_named(c.bytes, "V"), "run.csv");
    EXPECT_EQ(xml_problem(as_name), "") << c.what << " as a channel name";
    const std::string as_unit = render_svg(table_named("A0", c.bytes), "run.csv");
    EXPECT_EQ(xml_problem(as_unit), "") << c.what << " as a unit";
    const std::string as_title = render_svg(table_named("A0", "V"), c.bytes);
    EXPECT_EQ(xml_problem(as_title), "") << c.what << " as the file name";
  }
}

TEST(XmlText, KeepsUtf8AndReadsAnythingElseAsWindows1252) {
  const struct {
    std::string bytes;
    std::string shown;
  } cases[] = {
      {"plain A0", "plain A0"},
      {"\xc3\xa9t\xc3\xa9", "\xc3\xa9t\xc3\xa9"},                 // UTF-8 kept
      {"\xe9t\xe9", "\xc3\xa9t\xc3\xa9"},                         // Latin-1 bytes read as such
      {"\x80 \x93x\x94", "\xe2\x82\xac \xe2\x80\x9cx\xe2\x80\x9d"},  // euro and curly quotes
      {"\x81", "\xef\xbf\xbd"},                                   // a hole in Windows-1252
      {"\xc3\xa9\xe9", "\xc3\x83\xc2\xa9\xc3\xa9"},               // mixed: the whole text is read one way
      {"a<b>&\"'", "a&lt;b&gt;&amp;&quot;&apos;"},
      {std::string("t\x01\tz\n", 5), "t\xef\xbf\xbd\tz\n"},       // a forbidden control replaced, tab kept
      {"\xef\xbf\xbf", "\xef\xbf\xbd"},
  };
  for (const auto& c : cases) EXPECT_EQ(xml_text(c.bytes), c.shown) << c.bytes;
}

}  // namespace
}  // namespace orphy::app
