// Opening the box and naming its channels for the commands.
#pragma once

#include <string>
#include <vector>

#include "app/row_sink.h"
#include "orphy/orphy.h"

namespace orphy::app {

// "orphy: ..." on standard error.
void say(const std::string& line);

// The box at `port` ("" when neither --port nor ORPHY_PORT gave one; "auto"
// looks for it on the likely ports), or null after saying why.
orphy_box* open_box(const std::string& port);

// The channels named ("A0", "b2"), or false after saying which name is
// unknown. raw: analog inputs read as counts.
bool parse_channels(const std::vector<std::string>& names, bool raw, std::vector<orphy_channel>& channels);

Column column_of(const orphy_channel& channel);

// orphy_status_text, with orphy_last_error's words when it has some.
std::string failure_text(orphy_status status);

}  // namespace orphy::app
