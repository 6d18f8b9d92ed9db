#include "app/svg_plot.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <limits>

namespace orphy::app {
namespace {

// Tableau 10: told apart by most readers, colour-blind ones included.
constexpr std::array<const char*, 10> colours{"#4e79a7", "#f28e2b", "#e15759", "#76b7b2", "#59a14f",
                                              "#edc948", "#b07aa1", "#ff9da7", "#9c755f", "#bab0ac"};

struct Area {
  double left = 72, top = 56, right = plot_width - 24, bottom = plot_height - 52;
  double width() const { return right - left; }
  double height() const { return bottom - top; }
};

std::string escaped(const std::string& text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default:
        // Control bytes have no place in XML text.
        if (static_cast<unsigned char>(c) >= 0x20 || c == '\t') out += c;
    }
  }
  return out;
}

std::string number(double value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.1f", value);
  return buffer;
}

// The tick label: as many decimals as the step needs.
std::string tick_label(double value, double step) {
  const int decimals = std::clamp(static_cast<int>(std::ceil(-std::log10(step) - 1e-9)), 0, 6);
  char buffer[48];
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals, std::abs(value) < step * 1e-9 ? 0.0 : value);
  return buffer;
}

struct Range {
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

std::string y_axis_title(const std::vector<Column>& columns) {
  std::string units;
  bool all_same = true;
  for (const Column& c : columns) all_same = all_same && c.unit == columns.front().unit;
  if (all_same) return columns.front().unit.empty() ? "value" : "value (" + columns.front().unit + ")";
  for (const Column& c : columns) {
    if (!units.empty()) units += ", ";
    units += c.name + (c.unit.empty() ? "" : " in " + c.unit);
  }
  return "value (" + units + ")";
}

class Drawing {
 public:
  Drawing(const RecordingTable& table, std::string& svg) : table_(table), svg_(svg) {}
  void draw(const std::string& title);

 private:
  double x_of(double elapsed) const { return area_.left + (elapsed - x_.low) / (x_.high - x_.low) * area_.width(); }
  double y_of(double value) const { return area_.bottom - (value - y_.low) / (y_.high - y_.low) * area_.height(); }
  void axes();
  void trace(std::size_t column);
  void flush_segment(std::vector<std::pair<double, double>>& points, const char* colour);
  void legend();

  const RecordingTable& table_;
  std::string& svg_;
  Area area_;
  Range x_, y_;
  std::vector<double> x_ticks_, y_ticks_;
};

void Drawing::axes() {
  svg_ += "<g font-size=\"12\" fill=\"#333\">\n";
  for (const double t : x_ticks_) {
    const std::string x = number(x_of(t));
    svg_ += "<line x1=\"" + x + "\" y1=\"" + number(area_.top) + "\" x2=\"" + x + "\" y2=\"" + number(area_.bottom) +
            "\" stroke=\"#e5e5e5\"/>\n";
    svg_ += "<line x1=\"" + x + "\" y1=\"" + number(area_.bottom) + "\" x2=\"" + x + "\" y2=\"" +
            number(area_.bottom + 5) + "\" stroke=\"#333\"/>\n";
    svg_ += "<text x=\"" + x + "\" y=\"" + number(area_.bottom + 19) + "\" text-anchor=\"middle\">" +
            tick_label(t, x_ticks_.size() > 1 ? x_ticks_[1] - x_ticks_[0] : 1) + "</text>\n";
  }
  for (const double t : y_ticks_) {
    const std::string y = number(y_of(t));
    svg_ += "<line x1=\"" + number(area_.left) + "\" y1=\"" + y + "\" x2=\"" + number(area_.right) + "\" y2=\"" + y +
            "\" stroke=\"#e5e5e5\"/>\n";
    svg_ += "<line x1=\"" + number(area_.left - 5) + "\" y1=\"" + y + "\" x2=\"" + number(area_.left) + "\" y2=\"" + y +
            "\" stroke=\"#333\"/>\n";
    svg_ += "<text x=\"" + number(area_.left - 8) + "\" y=\"" + number(y_of(t) + 4) + "\" text-anchor=\"end\">" +
            tick_label(t, y_ticks_.size() > 1 ? y_ticks_[1] - y_ticks_[0] : 1) + "</text>\n";
  }
  svg_ += "<rect x=\"" + number(area_.left) + "\" y=\"" + number(area_.top) + "\" width=\"" + number(area_.width()) +
          "\" height=\"" + number(area_.height()) + "\" fill=\"none\" stroke=\"#333\"/>\n";
  svg_ += "<text x=\"" + number(area_.left + area_.width() / 2) + "\" y=\"" + number(plot_height - 12) +
          "\" text-anchor=\"middle\" font-size=\"13\">elapsed time (s)</text>\n";
  svg_ += "<text transform=\"translate(18 " + number(area_.top + area_.height() / 2) +
          ") rotate(-90)\" text-anchor=\"middle\" font-size=\"13\">" + escaped(y_axis_title(table_.columns)) +
          "</text>\n</g>\n";
}

void Drawing::flush_segment(std::vector<std::pair<double, double>>& points, const char* colour) {
  if (points.size() == 1) {
    svg_ += "<circle cx=\"" + number(points[0].first) + "\" cy=\"" + number(points[0].second) + "\" r=\"2\" fill=\"" +
            colour + "\"/>\n";
  } else if (points.size() > 1) {
    svg_ += "<polyline fill=\"none\" stroke=\"" + std::string(colour) +
            "\" stroke-width=\"1.6\" stroke-linejoin=\"round\" points=\"";
    for (const auto& [x, y] : points) svg_ += number(x) + "," + number(y) + " ";
    svg_.back() = '"';
    svg_ += "/>\n";
  }
  points.clear();
}

// Points of one pixel column are kept as first, lowest, highest and last,
// in the order they came; a missing reading ends the segment.
void Drawing::trace(std::size_t column) {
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
      const auto [lowest, highest] = std::minmax_element(
          pixel.begin() + 1, pixel.end() - 1, [](const auto& a, const auto& b) { return a.second > b.second; });
      segment.push_back(pixel.front());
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
    if (!std::isfinite(values[row])) {
      keep_pixel();
      flush_segment(segment, colour);
      pixel_x = std::numeric_limits<long>::min();
      continue;
    }
    const double x = x_of(table_.elapsed[row]);
    const auto column_x = static_cast<long>(std::floor(x));
    if (column_x != pixel_x) keep_pixel();
    pixel_x = column_x;
    pixel.emplace_back(x, y_of(values[row]));
  }
  keep_pixel();
  flush_segment(segment, colour);
}

void Drawing::legend() {
  double x = area_.left;
  const double y = area_.top - 12;
  svg_ += "<g font-size=\"13\" fill=\"#333\">\n";
  for (std::size_t i = 0; i < table_.columns.size(); ++i) {
    const Column& c = table_.columns[i];
    const std::string label = c.unit.empty() ? c.name : c.name + " (" + c.unit + ")";
    svg_ += "<line x1=\"" + number(x) + "\" y1=\"" + number(y - 4) + "\" x2=\"" + number(x + 22) + "\" y2=\"" +
            number(y - 4) + "\" stroke=\"" + colours[i % colours.size()] + "\" stroke-width=\"3\"/>\n";
    svg_ += "<text x=\"" + number(x + 28) + "\" y=\"" + number(y) + "\">" + escaped(label) + "</text>\n";
    x += 40 + 8.0 * static_cast<double>(label.size());
  }
  svg_ += "</g>\n";
}

void Drawing::draw(const std::string& title) {
  for (const double e : table_.elapsed) x_.add(e);
  for (const auto& column : table_.values)
    for (const double v : column) y_.add(v);
  x_.pad(0.0, 0.5);
  y_.pad(0.05, 0.5);
  x_ticks_ = nice_ticks(x_.low, x_.high, 8);
  y_ticks_ = nice_ticks(y_.low, y_.high, 6);

  svg_ += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(plot_width) + "\" height=\"" +
          std::to_string(plot_height) + "\" viewBox=\"0 0 " + std::to_string(plot_width) + " " +
          std::to_string(plot_height) + "\" font-family=\"DejaVu Sans, Arial, sans-serif\">\n";
  svg_ += "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
  svg_ += "<text x=\"" + number(area_.left) + "\" y=\"22\" font-size=\"15\" font-weight=\"bold\" fill=\"#222\">" +
          escaped(title) + "</text>\n";
  axes();
  svg_ += "<g clip-path=\"url(#plot-area)\">\n";
  for (std::size_t i = 0; i < table_.columns.size(); ++i) trace(i);
  svg_ += "</g>\n";
  svg_ += "<clipPath id=\"plot-area\"><rect x=\"" + number(area_.left - 3) + "\" y=\"" + number(area_.top - 3) +
          "\" width=\"" + number(area_.width() + 6) + "\" height=\"" + number(area_.height() + 6) + "\"/></clipPath>\n";
  legend();
  svg_ += "</svg>\n";
}

}  // namespace

std::vector<double> nice_ticks(double low, double high, int wanted) {
  std::vector<double> ticks;
  if (!(high > low) || !std::isfinite(low) || !std::isfinite(high) || wanted < 1) return ticks;
  const double rough = (high - low) / wanted;
  const double power = std::pow(10.0, std::floor(std::log10(rough)));
  double step = power;
  for (const double factor : {1.0, 2.0, 5.0, 10.0}) {
    step = factor * power;
    if (step >= rough) break;
  }
  const double first = std::ceil(low / step - 1e-9) * step;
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
