// The plot: traces broken at gaps, axes, legend, long recordings thinned.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <regex>
#include <set>
#include <string>

#include "app/svg_plot.h"

namespace orphy::app {
namespace {

// Renders small tables with render_svg and examines the SVG as text, counting elements and pulling
// out attributes with regular expressions, since no drawing is compared. two_channels, ramps and
// sixteen_channels build the input; count, all_of and y_extent take the output apart. The patterns
// rely on the exact order and spelling of attributes, so a change in how the plot writes its
// elements can fail these tests although the picture looks the same. nice_ticks, which picks axis
// values, is tested directly at the end.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

std::size_t count(const std::string& text, const std::string& part) {
  std::size_t found = 0;
  // The search resumes after each match, so overlapping matches are not counted.
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++found;
  return found;
}

// Gives the opening of a polyline in the colour of the first or second column. It stops before the
// points, so counting it counts the separate pieces of one trace.
std::string trace_of(int colour_index) {
  static const char* colours[] = {"#4e79a7", "#f28e2b"};
  return std::string("<polyline fill=\"none\" stroke=\"") + colours[colour_index] + "\"";
}

RecordingTable two_channels() {
  RecordingTable table;
  table.columns = {{"A0", "V"}, {"B2", ""}};
  table.elapsed = {0, 0.5, 1, 1.5, 2, 2.5, 3};
  // A0 lacks its readings at 1 and 1.5 s, which leaves two runs, 1, 2 and 3, 4, 5. B2 holds only 0
  // and 1 and has no gap.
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
  // A polyline through a single point has no length and would normally show nothing, hence the
  // circle for the reading at 1 s.
  table.values[0] = {nan, nan, 2, nan, nan, nan, nan};
  const std::string svg = render_svg(table, "run.csv");
  EXPECT_EQ(count(svg, trace_of(0)), 0u);
  EXPECT_EQ(count(svg, "<circle"), 1u);
}

TEST(SvgPlot, HasAxesWithUnitsTicksAndALegendWithTheChannelNames) {
  const std::string svg = render_svg(two_channels(), "run <1> & co");
  // Searching backwards from position 0 can match only at the very start, so this tests how the
  // text begins.
  EXPECT_EQ(svg.rfind("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"800\"", 0), 0u);
  EXPECT_NE(svg.find(">elapsed time (s)</text>"), std::string::npos);
  EXPECT_NE(svg.find(">volts (V)</text>"), std::string::npos);
  EXPECT_NE(svg.find(">state</text>"), std::string::npos);
  EXPECT_NE(svg.find(">A0 (V)</text>"), std::string::npos);
  EXPECT_NE(svg.find(">B2</text>"), std::string::npos);
  // The title holds characters with a meaning in XML, which must come out as entities for the SVG
  // to stay well formed.
  EXPECT_NE(svg.find(">run &lt;1&gt; &amp; co</text>"), std::string::npos);
  for (const char* tick : {">0.0</text>", ">1.0</text>", ">3.0</text>", ">4</text>", ">0</text>", ">1</text>"})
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
  // Thinning must not look like a gap: the trace stays in one piece.
  EXPECT_EQ(count(svg, trace_of(0)), 1u);
  // Each point is written as x,y, so commas stand for points. Commas elsewhere only raise the
  // count, and the limit of 4 * 800 = 3200 is still far below the 200000 rows.
  const std::size_t points = count(svg, ",");
  EXPECT_LE(points, 4u * 800u);
  // The spike sets the top of the value axis: without it the ticks end at 5.
  EXPECT_NE(svg.find(">8</text>"), std::string::npos);
}

// Every match of `pattern`'s first group.
std::vector<std::string> all_of(const std::string& svg, const std::string& pattern) {
  std::vector<std::string> found;
  const std::regex re(pattern);
  for (auto it = std::sregex_iterator(svg.begin(), svg.end(), re); it != std::sregex_iterator(); ++it)
    found.push_back((*it)[1]);
  return found;
}

// The lowest and highest y of the polylines drawn in `colour`.
std::pair<double, double> y_extent(const std::string& svg, const std::string& colour) {
  // If no polyline has the colour, these starting values make high minus low negative, so a
  // missing trace fails the height check of the caller.
  double low = 1e9, high = -1e9;
  for (const std::string& points : all_of(svg, "stroke=\"" + colour + "\"[^>]* points=\"([^\"]*)\"")) {
    const std::regex pair("[0-9.]+,([0-9.]+)");
    for (auto it = std::sregex_iterator(points.begin(), points.end(), pair); it != std::sregex_iterator(); ++it) {
      low = std::min(low, std::stod((*it)[1]));
      high = std::max(high, std::stod((*it)[1]));
    }
  }
  return {low, high};
}

// Each channel rises in a straight line from 0 at row 0 to its top at row 10, eleven rows in all;
// a top of 5 gives 1.5 at row 3.
RecordingTable ramps(const std::vector<Column>& columns, const std::vector<double>& tops) {
  RecordingTable table;
  table.columns = columns;
  table.values.resize(columns.size());
  for (int row = 0; row <= 10; ++row) {
    table.elapsed.push_back(row);
    for (std::size_t c = 0; c < columns.size(); ++c) table.values[c].push_back(tops[c] * row / 10);
  }
  return table;
}

// Volts (0-5), counts (0-255) and bits on one axis would flatten the volts
// and the bits to a line: each kind gets a panel and an axis of its own.
TEST(SvgPlot, ChannelsOfDifferentKindsGetPanelsOfTheirOwn) {
  // axis_titles gives both the number of panels and their order. A2 comes last in the third case
  // yet adds no title, because it joins the volts panel. Without a unit the column's name decides:
  // A1 is a count, B2 a state and x just a value.
  const struct {
    const char* what;
    std::vector<Column> columns;
    std::vector<double> tops;
    std::vector<std::string> axis_titles;
  } cases[] = {
      {"volts alone", {{"A0", "V"}, {"A1", "V"}}, {5, 2.5}, {"volts (V)"}},
      {"volts and counts", {{"A0", "V"}, {"A1", ""}}, {5, 255}, {"volts (V)", "count"}},
      {"volts, counts and bits", {{"A0", "V"}, {"A1", ""}, {"B2", ""}, {"A2", "V"}}, {5, 255, 1, 5},
       {"volts (V)", "count", "state"}},
      {"another unit and an unknown column", {{"T", "degC"}, {"x", ""}}, {30, 1000}, {"value (degC)", "value"}},
  };
  for (const auto& c : cases) {
    const std::string svg = render_svg(ramps(c.columns, c.tops), "run.csv");
    // Text turned by -90 degrees is what marks an axis title here.
    EXPECT_EQ(all_of(svg, "rotate\\(-90\\)\" text-anchor=\"middle\" font-size=\"13\">([^<]*)</text>"), c.axis_titles)
        << c.what;
    const auto frames = all_of(svg, "<rect x=\"72.0\" y=\"[0-9.]+\" width=\"[0-9.]+\" height=\"([0-9.]+)\" fill=\"none\"");
    ASSERT_EQ(frames.size(), c.axis_titles.size()) << c.what;
    // Colours follow the order of the columns in the table, not the panel they land in, so index i
    // fits both lists.
    const char* palette[] = {"#4e79a7", "#f28e2b", "#e15759", "#76b7b2"};
    for (std::size_t i = 0; i < c.columns.size(); ++i) {
      // Each ramp climbs through most of its panel, however small its top.
      const auto [low, high] = y_extent(svg, palette[i]);
      // The ramp has to cover more than 60 units of height. Had volts shared an axis with counts
      // up to 255, a 5 V ramp would cover only about a fiftieth of it.
      EXPECT_GT(high - low, 0.6 * 100) << c.what << ": " << c.columns[i].name;
    }
  }
}

TEST(SvgPlot, BitsAreDrawnAgainstZeroAndOneOnly) {
  const std::string svg = render_svg(ramps({{"B0", ""}}, {1}), "bits");
  // The ramp 0, 0.1 .. 1 is no bit: an ordinary axis.
  EXPECT_GT(all_of(svg, "text-anchor=\"end\">([^<]*)</text>").size(), 2u);
  RecordingTable bits = ramps({{"B0", ""}, {"B1", ""}}, {1, 1});
  for (auto& column : bits.values)
    for (double& v : column) v = std::round(v);
  // A gap must not stop a channel from counting as a bit. Both channels share a panel, so the
  // labels 0 and 1 appear once.
  bits.values[1][3] = nan;
  const std::string drawn = render_svg(bits, "bits");
  EXPECT_EQ(all_of(drawn, "text-anchor=\"end\">([^<]*)</text>"), (std::vector<std::string>{"0", "1"}));
}

// CIE L*a*b* of an sRGB colour "#rrggbb", for telling how far apart two look.
std::array<double, 3> lab_of(const std::string& hex) {
  double rgb[3];
  for (int i = 0; i < 3; ++i) {
    const double c = std::stoi(hex.substr(1 + 2 * i, 2), nullptr, 16) / 255.0;
    // Undoes the sRGB transfer curve, since the matrix below works on linear light.
    rgb[i] = c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  }
  // The divisors here and for z are the white point, so that white gives about 1 for x, y and z
  // and thus a lightness of 116 - 16 = 100 without colour.
  const double x = (0.4124 * rgb[0] + 0.3576 * rgb[1] + 0.1805 * rgb[2]) / 0.95047;
  const double y = 0.2126 * rgb[0] + 0.7152 * rgb[1] + 0.0722 * rgb[2];
  const double z = (0.0193 * rgb[0] + 0.1192 * rgb[1] + 0.9505 * rgb[2]) / 1.08883;
  // Near zero a straight line replaces the cube root, whose slope would grow without bound.
  const auto f = [](double t) { return t > 0.008856 ? std::cbrt(t) : 7.787 * t + 16.0 / 116; };
  return {116 * f(y) - 16, 500 * (f(x) - f(y)), 200 * (f(y) - f(z))};
}

std::vector<Column> sixteen_channels(const std::string& suffix) {
  std::vector<Column> columns;
  for (int i = 0; i < 8; ++i) columns.push_back({"A" + std::to_string(i) + suffix, "V"});
  for (int i = 0; i < 8; ++i) columns.push_back({"A" + std::to_string(8 + i) + suffix, "V"});
  return columns;
}

TEST(SvgPlot, SixteenChannelsGetSixteenColoursFarApart) {
  const std::string svg = render_svg(ramps(sixteen_channels(""), std::vector<double>(16, 5)), "sixteen");
  std::vector<std::string> strokes;
  // A colour is kept once however many pieces its trace has, so 16 entries mean 16 different
  // colours.
  for (const std::string& colour : all_of(svg, "<polyline fill=\"none\" stroke=\"(#[0-9a-f]{6})\""))
    if (std::find(strokes.begin(), strokes.end(), colour) == strokes.end()) strokes.push_back(colour);
  ASSERT_EQ(strokes.size(), 16u);
  for (std::size_t a = 0; a < strokes.size(); ++a)
    for (std::size_t b = a + 1; b < strokes.size(); ++b) {
      const auto p = lab_of(strokes[a]), q = lab_of(strokes[b]);
      // The straight-line distance in Lab approximates how different two colours look. All 120
      // pairs are checked, not just neighbours in the legend.
      const double distance = std::hypot(p[0] - q[0], p[1] - q[1], p[2] - q[2]);
      EXPECT_GT(distance, 20.0) << strokes[a] << " and " << strokes[b] << " look alike";
    }
}

TEST(SvgPlot, TheLegendWrapsWithinThePictureAndAboveThePlot) {
  const std::string long_names = " pressure sensor";
  const std::string svg = render_svg(ramps(sixteen_channels(long_names), std::vector<double>(16, 5)), "wide");
  // Only text elements with nothing but x and y match, which picks the legend entries and leaves
  // out axis titles and tick labels with their further attributes.
  const std::regex entry("<text x=\"([0-9.]+)\" y=\"([0-9.]+)\">([^<]*)</text>");
  std::set<double> rows;
  int entries = 0;
  for (auto it = std::sregex_iterator(svg.begin(), svg.end(), entry); it != std::sregex_iterator(); ++it) {
    const double x = std::stod((*it)[1]);
    const std::string text = (*it)[3];
    // 13 px DejaVu Sans stays under 7.6 px a character for these names.
    EXPECT_LE(x + 7.6 * static_cast<double>(text.size()), plot_width) << text;
    rows.insert(std::stod((*it)[2]));
    ++entries;
  }
  EXPECT_EQ(entries, 16);
  // An entry such as "A0 pressure sensor (V)" has 22 characters, about 167 px at 7.6 each. No more
  // than four fit across 800 px, so 16 entries need at least four rows.
  EXPECT_GE(rows.size(), 4u);
  const auto frame_top = all_of(svg, "<rect x=\"72.0\" y=\"([0-9.]+)\" width=\"[0-9.]+\" height=\"[0-9.]+\" fill=\"none\"");
  ASSERT_EQ(frame_top.size(), 1u);
  // y grows downwards in SVG, so the last value in the set is the lowest legend row, and the frame
  // has to start below it.
  EXPECT_GT(std::stod(frame_top[0]), *rows.rbegin());
}

TEST(NiceTicks, AreOneTwoOrFiveTimesAPowerOfTen) {
  EXPECT_EQ(nice_ticks(0, 10, 5), (std::vector<double>{0, 2, 4, 6, 8, 10}));
  // The ends 0.1 and 0.9 are no multiples of the step 0.2, so the ticks stay inside them.
  // 0.6000000000000001 is what 3 * 0.2 gives in double arithmetic.
  EXPECT_EQ(nice_ticks(0.1, 0.9, 4), (std::vector<double>{0.2, 0.4, 0.6000000000000001, 0.8}));
  EXPECT_EQ(nice_ticks(-1, 1, 2), (std::vector<double>{-1, 0, 1}));
  // A range without width, or with an end that is NaN, has no usable step and yields no ticks.
  EXPECT_TRUE(nice_ticks(1, 1, 5).empty());
  EXPECT_TRUE(nice_ticks(0, nan, 5).empty());
}

}  // namespace
}  // namespace orphy::app
