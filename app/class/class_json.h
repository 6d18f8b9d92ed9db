// The JSON the class page polls: every station's state and its rows that
// the page has not seen yet.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/class/class_roster.h"

namespace orphy::classroom {

struct LinkFacts {
  bool connected = false;
  std::string problem;
  std::size_t not_shown = 0;  // stations beyond the limit
};

// {"connected":..,"problem":..,"notShown":N,"stations":[{"i":0,"name":..,"state":"recording"|"finished"|"offline"|"waiting",
//   "session":..|null,"columns":[{"name","unit"}],"interval":..,"file":"bench-07.csv"|null,"kept":..,"expected":..,
//   "missing":..,"duplicates":..,"notKept":..,"latest":{"row","elapsed","values"}|null,
//   "from":A,"rows":[[row,elapsed,wall,v0|null,..],..],"more":bool}]}
// `arrivals[i]` are station i's new rows (none: the page asked for none).
std::string update_json(const LinkFacts& link, const std::vector<StationView>& stations,
                        const std::vector<std::optional<ClassRoster::Arrivals>>& arrivals);

const char* activity_text(const StationView& station);

}  // namespace orphy::classroom
