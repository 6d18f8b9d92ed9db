/*
 * Draws a table of recorded columns as an SVG picture, built up as text in one string. render_svg
 * makes a Drawing for a single use, and its draw works in a fixed order: time range, legend
 * places, panels, then the output. The legend's last row decides where the panels start, and the
 * panels decide the height, which the opening svg element needs before anything is drawn. Columns
 * that measure the same thing share a panel and its value axis, and all panels share the time
 * range. Non-finite values are missing readings: they widen no range and break the line.
 */
#include "app/svg_plot.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <limits>

#include "app/xml_text.h"

namespace orphy::app {
namespace {

// Tableau 10, then six darker or brighter hues far from all of them: 16
// channels stay told apart, colour-blind readers included for the first ten.
constexpr std::array<const char*, 16> colours{"#4e79a7", "#f28e2b", "#e15759", "#76b7b2", "#59a14f", "#edc948",
                                              "#b07aa1", "#ff9da7", "#9c755f", "#bab0ac", "#2b2b8c", "#a0155b",
                                              "#1b5e20", "#b5d334", "#7a1f1f", "#8c6d00"};

// The left margin holds the rotated axis title at x 18 and the tick labels, which end 8 before the
// edge.
constexpr double left_edge = 72, right_edge = plot_width - 24;
constexpr double legend_row = 18;
constexpr double legend_char_width = 7.6;  // of 13 px DejaVu Sans, a little generous
// The height of a lone panel, whether it shows bits or not. With one legend row it runs from 44 +
// 12 = 56 to 398, and the picture is 398 + 52 = 450 high.
constexpr double single_panel_height = 342;
constexpr double panel_height = 180, bits_panel_height = 100, panel_gap = 20;
constexpr double below_last_panel = 52;  // tick labels and the time axis title

std::string number(double value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.1f", value);
  return buffer;
}

// The tick label: as many decimals as the step needs.
std::string tick_label(double value, double step) {
  // A step of 0.5 gives ceil(0.30) = 1 decimal, and 20 gives -1, clamped to 0. The 1e-9 keeps a
  // rounding error in the logarithm of 0.01 from asking for a third decimal.
  const int decimals = std::clamp(static_cast<int>(std::ceil(-std::log10(step) - 1e-9)), 0, 6);
  char buffer[48];
  // A tick that rounding left a hair away from zero is printed as zero, without a stray minus
  // sign.
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals, std::abs(value) < step * 1e-9 ? 0.0 : value);
  return buffer;
}

struct Range {
  // Starts inside out, so that the first finite value sets both ends and empty() is true until
  // then.
  double low = std::numeric_limits<double>::infinity();
  double high = -std::numeric_limits<double>::infinity();
  void add(double v) {
    if (!std::isfinite(v)) return;
    low = std::min(low, v);
    high = std::max(high, v);
  }
  bool empty() const { return !(low <= high); }
  // A flat or empty range opened up, and some room above and below.
  void pad(double share, double flat_half) {
    // Gives x_of and y_of a span to divide by. With a share of 0.05 and a half of 0.5, 0 to 5
    // becomes -0.25 to 5.25, and a flat 2.5 becomes 2 to 3.
    if (empty()) {
      low = 0;
      high = 1;
    } else if (high - low < 1e-12) {
      low -= flat_half;
      high += flat_half;
    } else {
      const double room = (high - low) * share;
      low -= room;
      high += room;
    }
  }
};

// What a channel measures, which decides the panel it is drawn in. A count
// (0-255) and a bit both come without a unit; their names tell them apart.
enum class Kind { unit, count, bit, other };

Kind kind_of(const Column& column) {
  if (!column.unit.empty()) return Kind::unit;
  // The cast is needed because isdigit is undefined for negative values, which a char from UTF-8
  // text can have.
  const bool numbered = column.name.size() >= 2 && std::isdigit(static_cast<unsigned char>(column.name[1]));
  if (numbered && column.name[0] == 'A') return Kind::count;
  if (numbered && column.name[0] == 'B') return Kind::bit;
  return Kind::other;
}

// Units have to be equal, so V and °C get separate panels, while all counts share one panel, as do
// all bits and all others.
bool same_panel(const Column& a, const Column& b) {
  return kind_of(a) == kind_of(b) && (kind_of(a) != Kind::unit || a.unit == b.unit);
}

std::string axis_title(const Column& column) {
  switch (kind_of(column)) {
    case Kind::unit: return column.unit == "V" ? "volts (V)" : "value (" + column.unit + ")";
    case Kind::count: return "count";
    case Kind::bit: return "state";
    case Kind::other: break;
  }
  return "value";
}

std::string legend_label(const Column& c) { return c.unit.empty() ? c.name : c.name + " (" + c.unit + ")"; }

struct Panel {
  std::vector<std::size_t> columns;
  std::string title;
  bool bits = false;  // 0 and 1 only: an axis with just those two
  double top = 0, bottom = 0;
  Range y;
  std::vector<double> ticks;
  double height() const { return bottom - top; }
  // SVG's y grows downwards, hence the subtraction from the bottom: y.low lands on the bottom edge
  // and y.high on the top.
  double y_of(double value) const { return bottom - (value - y.low) / (y.high - y.low) * height(); }
};

struct LegendEntry {
  std::size_t column;
  double x, y;
};

// Holds references, so the table and the string must outlive it. draw adds to the ranges, panels
// and legend without clearing them, so each Drawing serves for one picture.
class Drawing {
 public:
  Drawing(const RecordingTable& table, std::string& svg) : table_(table), svg_(svg) {}
  void draw(const std::string& title);

 private:
  double x_of(double elapsed) const { return left_edge + (elapsed - x_.low) / (x_.high - x_.low) * width(); }
  static double width() { return right_edge - left_edge; }
  double lay_out_legend();
  void make_panels(double top);
  void panel_axes(const Panel& panel, bool last);
  void trace(const Panel& panel, std::size_t column);
  void flush_segment(std::vector<std::pair<double, double>>& points, const char* colour);
  void legend();

  const RecordingTable& table_;
  std::string& svg_;
  Range x_;
  std::vector<double> x_ticks_;
  std::vector<Panel> panels_;
  std::vector<LegendEntry> legend_;
  double height_ = 0;
};

// Entries left to right, a new row when the next would pass the right edge.
// Returns the baseline of the last row.
double Drawing::lay_out_legend() {
  double x = left_edge, y = 44;
  for (std::size_t i = 0; i < table_.columns.size(); ++i) {
    // An entry is a 22 px line, a 6 px gap, the text and a 12 px gap, hence the 40. "A0 (V)" has
    // six characters and takes 40 + 45.6 = 85.6.
    const double w = 40 + legend_char_width * static_cast<double>(shown_length(legend_label(table_.columns[i])));
    // The gap after the entry may hang over the edge, so its 12 is taken off. An entry too wide
    // for a row still stays at the row's start, as a new row would not help it.
    if (x > left_edge && x + w - 12 > right_edge) {
      x = left_edge;
      y += legend_row;
    }
    legend_.push_back({i, x, y});
    x += w;
  }
  return y;
}

void Drawing::make_panels(double top) {
  for (std::size_t i = 0; i < table_.columns.size(); ++i) {
    // The first column of a panel stands for all of it, since the others joined by matching it.
    // Panels thus keep the order in which their first columns appear.
    const auto found = std::find_if(panels_.begin(), panels_.end(), [&](const Panel& p) {
      return same_panel(table_.columns[p.columns.front()], table_.columns[i]);
    });
    if (found != panels_.end()) {
      found->columns.push_back(i);
      continue;
    }
    Panel panel;
    panel.columns.push_back(i);
    panel.title = axis_title(table_.columns[i]);
    panels_.push_back(std::move(panel));
  }
  for (Panel& panel : panels_) {
    // A bit's name is not enough: one finite value other than 0 or 1 gives the panel an ordinary
    // axis. Missing readings do not count against it.
    bool zero_or_one = kind_of(table_.columns[panel.columns.front()]) == Kind::bit;
    for (const std::size_t c : panel.columns)
      for (const double v : table_.values[c]) {
        panel.y.add(v);
        if (std::isfinite(v) && v != 0 && v != 1) zero_or_one = false;
      }
    panel.bits = zero_or_one;
    if (panel.bits) {
      // The margin keeps the lines off the frame: in a panel 100 high, 0 is drawn about 11.5 above
      // the bottom and 1 as far below the top.
      panel.y = {-0.15, 1.15};
      panel.ticks = {0, 1};
    } else {
      panel.y.pad(0.05, 0.5);
    }
    const double h = panels_.size() == 1 ? single_panel_height : panel.bits ? bits_panel_height : panel_height;
    panel.top = top;
    panel.bottom = top + h;
    if (!panel.bits) panel.ticks = nice_ticks(panel.y.low, panel.y.high, panels_.size() == 1 ? 6 : 5);
    top = panel.bottom + panel_gap;
  }
  // Taken from the last panel, so the table must have at least one column.
  height_ = panels_.back().bottom + below_last_panel;
}

void Drawing::panel_axes(const Panel& panel, bool last) {
  svg_ += "<g font-size=\"12\" fill=\"#333\">\n";
  // The ticks are evenly spaced, so the first two give the step for the labels. With fewer than
  // two, 1 stands in, as tick_label takes its logarithm.
  const double x_step = x_ticks_.size() > 1 ? x_ticks_[1] - x_ticks_[0] : 1;
  for (const double t : x_ticks_) {
    const std::string x = number(x_of(t));
    svg_ += "<line x1=\"" + x + "\" y1=\"" + number(panel.top) + "\" x2=\"" + x + "\" y2=\"" + number(panel.bottom) +
            "\" stroke=\"#e5e5e5\"/>\n";
    svg_ += "<line x1=\"" + x + "\" y1=\"" + number(panel.bottom) + "\" x2=\"" + x + "\" y2=\"" +
            number(panel.bottom + 5) + "\" stroke=\"#333\"/>\n";
    // The panels share one time range, so the numbers are written under the lowest one alone; the
    // others get just the grid lines and marks.
    if (last)
      svg_ += "<text x=\"" + x + "\" y=\"" + number(panel.bottom + 19) + "\" text-anchor=\"middle\">" +
              tick_label(t, x_step) + "</text>\n";
  }
  const double y_step = panel.ticks.size() > 1 ? panel.ticks[1] - panel.ticks[0] : 1;
  for (const double t : panel.ticks) {
    const std::string y = number(panel.y_of(t));
    svg_ += "<line x1=\"" + number(left_edge) + "\" y1=\"" + y + "\" x2=\"" + number(right_edge) + "\" y2=\"" + y +
            "\" stroke=\"#e5e5e5\"/>\n";
    svg_ += "<line x1=\"" + number(left_edge - 5) + "\" y1=\"" + y + "\" x2=\"" + number(left_edge) + "\" y2=\"" + y +
            "\" stroke=\"#333\"/>\n";
    svg_ += "<text x=\"" + number(left_edge - 8) + "\" y=\"" + number(panel.y_of(t) + 4) + "\" text-anchor=\"end\">" +
            tick_label(t, y_step) + "</text>\n";
  }
  svg_ += "<rect x=\"" + number(left_edge) + "\" y=\"" + number(panel.top) + "\" width=\"" + number(width()) +
          "\" height=\"" + number(panel.height()) + "\" fill=\"none\" stroke=\"#333\"/>\n";
  if (last)
    svg_ += "<text x=\"" + number(left_edge + width() / 2) + "\" y=\"" + number(height_ - 12) +
            "\" text-anchor=\"middle\" font-size=\"13\">elapsed time (s)</text>\n";
  svg_ += "<text transform=\"translate(18 " + number(panel.top + panel.height() / 2) +
          ") rotate(-90)\" text-anchor=\"middle\" font-size=\"13\">" + xml_text(panel.title) + "</text>\n</g>\n";
}

void Drawing::flush_segment(std::vector<std::pair<double, double>>& points, const char* colour) {
  // A polyline through a single point would show nothing, so a lone reading between two gaps is
  // drawn as a dot.
  if (points.size() == 1) {
    svg_ += "<circle cx=\"" + number(points[0].first) + "\" cy=\"" + number(points[0].second) + "\" r=\"2\" fill=\"" +
            colour + "\"/>\n";
  } else if (points.size() > 1) {
    svg_ += "<polyline fill=\"none\" stroke=\"" + std::string(colour) +
            "\" stroke-width=\"1.6\" stroke-linejoin=\"round\" points=\"";
    for (const auto& [x, y] : points) svg_ += number(x) + "," + number(y) + " ";
    // Turns the space after the last point into the quote that closes the attribute.
    svg_.back() = '"';
    svg_ += "/>\n";
  }
  points.clear();
}

// Points of one pixel column are kept as first, lowest, highest and last,
// in the order they came; a missing reading ends the segment.
void Drawing::trace(const Panel& panel, std::size_t column) {
  const char* colour = colours[column % colours.size()];
  const std::vector<double>& values = table_.values[column];
  std::vector<std::pair<double, double>> segment;
  std::vector<std::pair<double, double>> pixel;  // this column's points
  long pixel_x = std::numeric_limits<long>::min();
  const auto keep_pixel = [&] {
    if (pixel.empty()) return;
    if (pixel.size() <= 4) {
      segment.insert(segment.end(), pixel.begin(), pixel.end());
    } else {
      // The first and last point are kept anyway, so the search covers those between. The
      // comparison is reversed because a greater y lies lower in the picture: "lowest" is the
      // point with the greatest y.
      const auto [lowest, highest] = std::minmax_element(
          pixel.begin() + 1, pixel.end() - 1, [](const auto& a, const auto& b) { return a.second > b.second; });
      segment.push_back(pixel.front());
      // Compares places in the list, not heights: the point that came first is put first, so the
      // line does not run back in time.
      if (lowest < highest) {
        segment.push_back(*lowest);
        segment.push_back(*highest);
      } else {
        segment.push_back(*highest);
        segment.push_back(*lowest);
      }
      segment.push_back(pixel.back());
    }
    pixel.clear();
  };
  for (std::size_t row = 0; row < values.size(); ++row) {
    // The waiting points have to reach the segment before it is written; resetting pixel_x then
    // starts afresh after the gap.
    if (!std::isfinite(values[row])) {
      keep_pixel();
      flush_segment(segment, colour);
      pixel_x = std::numeric_limits<long>::min();
      continue;
    }
    const double x = x_of(table_.elapsed[row]);
    const auto column_x = static_cast<long>(std::floor(x));
    // Points are gathered while they fall between the same two whole x values: 100.2 and 100.9 go
    // together, and 101.0 hands them on and starts the next group.
    if (column_x != pixel_x) keep_pixel();
    pixel_x = column_x;
    pixel.emplace_back(x, panel.y_of(values[row]));
  }
  keep_pixel();
  flush_segment(segment, colour);
}

void Drawing::legend() {
  svg_ += "<g font-size=\"13\" fill=\"#333\">\n";
  for (const LegendEntry& entry : legend_) {
    svg_ += "<line x1=\"" + number(entry.x) + "\" y1=\"" + number(entry.y - 4) + "\" x2=\"" + number(entry.x + 22) +
            "\" y2=\"" + number(entry.y - 4) + "\" stroke=\"" + colours[entry.column % colours.size()] +
            "\" stroke-width=\"3\"/>\n";
    svg_ += "<text x=\"" + number(entry.x + 28) + "\" y=\"" + number(entry.y) + "\">" +
            xml_text(legend_label(table_.columns[entry.column])) + "</text>\n";
  }
  svg_ += "</g>\n";
}

void Drawing::draw(const std::string& title) {
  for (const double e : table_.elapsed) x_.add(e);
  // No room is added at the sides of the time axis, but a single row at 3 s is opened up to 2.5 to
  // 3.5.
  x_.pad(0.0, 0.5);
  x_ticks_ = nice_ticks(x_.low, x_.high, 8);
  // Has to come before the first output, because it sets the height_ written into the svg element
  // below.
  make_panels(lay_out_legend() + 12);

  const std::string w = std::to_string(plot_width), h = number(height_);
  svg_ += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + w + "\" height=\"" + h + "\" viewBox=\"0 0 " + w +
          " " + h + "\" font-family=\"DejaVu Sans, Arial, sans-serif\">\n";
  svg_ += "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
  svg_ += "<text x=\"" + number(left_edge) + "\" y=\"22\" font-size=\"15\" font-weight=\"bold\" fill=\"#222\">" +
          xml_text(title) + "</text>\n";
  for (std::size_t p = 0; p < panels_.size(); ++p) {
    const Panel& panel = panels_[p];
    const std::string clip = "panel-" + std::to_string(p);
    // The clip reaches 3 beyond the frame, so that lines and dots on its edge keep their full
    // width. Each panel needs an id of its own for its traces to refer to.
    svg_ += "<clipPath id=\"" + clip + "\"><rect x=\"" + number(left_edge - 3) + "\" y=\"" + number(panel.top - 3) +
            "\" width=\"" + number(width() + 6) + "\" height=\"" + number(panel.height() + 6) + "\"/></clipPath>\n";
    // Drawn before the traces, so that the grid lies beneath them.
    panel_axes(panel, p + 1 == panels_.size());
    svg_ += "<g clip-path=\"url(#" + clip + ")\">\n";
    for (const std::size_t c : panel.columns) trace(panel, c);
    svg_ += "</g>\n";
  }
  legend();
  svg_ += "</svg>\n";
}

}  // namespace

std::vector<double> nice_ticks(double low, double high, int wanted) {
  std::vector<double> ticks;
  // An empty list is the answer for a range without width, a non-finite end or no ticks wanted;
  // callers must allow for it.
  if (!(high > low) || !std::isfinite(low) || !std::isfinite(high) || wanted < 1) return ticks;
  const double rough = (high - low) / wanted;
  const double power = std::pow(10.0, std::floor(std::log10(rough)));
  double step = power;
  // Takes the first step of 1, 2, 5 or 10 times the power that is not below the rough one. For 0
  // to 10 with 8 wanted, the rough step is 1.25 and the power 1, so the step is 2 and the ticks
  // are 0, 2, 4, 6, 8 and 10.
  for (const double factor : {1.0, 2.0, 5.0, 10.0}) {
    step = factor * power;
    if (step >= rough) break;
  }
  // The first multiple of the step inside the range; the 1e-9 keeps a low end that is a multiple
  // itself from being skipped through rounding.
  const double first = std::ceil(low / step - 1e-9) * step;
  // Each tick is worked out from the first instead of the one before, so rounding errors do not
  // add up; the limit of 100 ends the loop whatever the numbers.
  for (double t = first; t <= high + step * 1e-9 && ticks.size() < 100; t = first + step * static_cast<double>(ticks.size()))
    ticks.push_back(t);
  return ticks;
}

std::string render_svg(const RecordingTable& table, const std::string& title) {
  std::string svg;
  Drawing(table, svg).draw(title);
  return svg;
}

}  // namespace orphy::app
