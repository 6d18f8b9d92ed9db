// The plot of a recording as an SVG document: one trace per channel against
// elapsed time, axes with ticks and units, a legend, and a break in a trace
// wherever a reading is missing. Drawn for 800 px wide; long recordings are
// thinned to the first, lowest, highest and last point of each pixel column,
// so the shape stays and the file stays small.
#pragma once

#include <string>
#include <vector>

#include "app/recording_table.h"

namespace orphy::app {

inline constexpr int plot_width = 800;
inline constexpr int plot_height = 450;

// Ticks at 1, 2 or 5 times a power of ten covering [low, high], about `wanted` of them.
std::vector<double> nice_ticks(double low, double high, int wanted);

std::string render_svg(const RecordingTable& table, const std::string& title);

}  // namespace orphy::app
