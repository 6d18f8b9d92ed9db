// The plot of a recording as an SVG document: one trace per channel against
// elapsed time, a panel with its own value axis for each kind of quantity
// (volts, counts, bits, another unit), a legend that wraps, and a break in a
// trace wherever a reading is missing. Drawn 800 px wide; long recordings
// are thinned to the first, lowest, highest and last point of each pixel
// column, so the shape stays and the file stays small.
#pragma once

#include <string>
#include <vector>

#include "app/recording_table.h"

namespace orphy::app {

inline constexpr int plot_width = 800;

// Ticks at 1, 2 or 5 times a power of ten covering [low, high], about `wanted` of them.
std::vector<double> nice_ticks(double low, double high, int wanted);

// File names and column names may hold any bytes: the document is valid XML whatever they are.
std::string render_svg(const RecordingTable& table, const std::string& title);

}  // namespace orphy::app
