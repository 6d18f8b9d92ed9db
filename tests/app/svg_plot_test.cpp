// The plot: traces broken at gaps, axes, legend, long recordings thinned.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "app/svg_plot.h"

namespace orphy::app {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

std::size_t count(const std::string& text, const std::string& part) {
  std::size_t found = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++found;
  return found;
}

std::string trace_of(int colour_index) {
  static const char* colours[] = {"#4e79a7", "#f28e2b"};
  return std::string("<polyline fill=\"none\" stroke=\"") + colours[colour_index] + "\"";
}

RecordingTable two_channels() {
  RecordingTable table;
  table.columns = {{"A0", "V"}, {"B2", ""}};
  table.elapsed = {0, 0.5, 1, 1.5, 2, 2.5, 3};
  table.values = {{1, 2, nan, nan, 3, 4, 5}, {0, 1, 0, 1, 0, 1, 0}};
  table.first_time = "2026-12-16T08:00:00.000+00:00";
  return table;
}

TEST(SvgPlot, AMissingReadingBreaksItsTraceOnly) {
  const std::string svg = render_svg(two_channels(), "run.csv");
  EXPECT_EQ(count(svg, trace_of(0)), 2u) << svg;
  EXPECT_EQ(count(svg, trace_of(1)), 1u);
}

TEST(SvgPlot, ALoneReadingBetweenGapsIsADot) {
  RecordingTable table = two_channels();
  table.values[0] = {nan, nan, 2, nan, nan, nan, nan};
  const std::string svg = render_svg(table, "run.csv");
  EXPECT_EQ(count(svg, trace_of(0)), 0u);
  EXPECT_EQ(count(svg, "<circle"), 1u);
}

TEST(SvgPlot, HasAxesWithUnitsTicksAndALegendWithTheChannelNames) {
  const std::string svg = render_svg(two_channels(), "run <1> & co");
  EXPECT_EQ(svg.rfind("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"800\"", 0), 0u);
  EXPECT_NE(svg.find(">elapsed time (s)</text>"), std::string::npos);
  EXPECT_NE(svg.find(">value (A0 in V, B2)</text>"), std::string::npos);
  EXPECT_NE(svg.find(">A0 (V)</text>"), std::string::npos);
  EXPECT_NE(svg.find(">B2</text>"), std::string::npos);
  EXPECT_NE(svg.find(">run &lt;1&gt; &amp; co</text>"), std::string::npos);
  for (const char* tick : {">0.0</text>", ">1.0</text>", ">3.0</text>", ">5</text>"})
    EXPECT_NE(svg.find(tick), std::string::npos) << tick;
  EXPECT_EQ(svg.substr(svg.size() - 7), "</svg>\n");
}

TEST(SvgPlot, ALongRecordingIsThinnedToFourPointsAPixelColumnKeepingItsExtremes) {
  RecordingTable table;
  table.columns = {{"A0", "V"}};
  const int rows = 200000;
  table.values.resize(1);
  for (int i = 0; i < rows; ++i) {
    table.elapsed.push_back(i * 0.1);
    // A fast sine: every pixel column spans its whole swing.
    table.values[0].push_back(2.5 + 2.5 * std::sin(i * 0.7));
  }
  table.values[0][123456] = 9.0;  // one spike must survive
  const std::string svg = render_svg(table, "long");
  EXPECT_LT(svg.size(), 150000u);
  EXPECT_EQ(count(svg, trace_of(0)), 1u);
  const std::size_t points = count(svg, ",");
  EXPECT_LE(points, 4u * 800u);
  // The spike sets the top of the value axis: without it the ticks end at 5.
  EXPECT_NE(svg.find(">8</text>"), std::string::npos);
}

TEST(NiceTicks, AreOneTwoOrFiveTimesAPowerOfTen) {
  EXPECT_EQ(nice_ticks(0, 10, 5), (std::vector<double>{0, 2, 4, 6, 8, 10}));
  EXPECT_EQ(nice_ticks(0.1, 0.9, 4), (std::vector<double>{0.2, 0.4, 0.6000000000000001, 0.8}));
  EXPECT_EQ(nice_ticks(-1, 1, 2), (std::vector<double>{-1, 0, 1}));
  EXPECT_TRUE(nice_ticks(1, 1, 5).empty());
  EXPECT_TRUE(nice_ticks(0, nan, 5).empty());
}

}  // namespace
}  // namespace orphy::app
