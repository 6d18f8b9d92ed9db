// The lab page's requests that change something, each a POST with a JSON
// body, turned into calls of the session.
#pragma once

#include <string>
#include <string_view>

#include "app/lab/lab_session.h"

namespace orphy::lab {

// `name`: the path below api/ ("start", "stop", "output", "binary",
// "measure", "measure-interval", "find", "read-setup", "check-setup"). 404
// for any other name.
Outcome run_action(LabSession& session, std::string_view name, const std::string& body);

}  // namespace orphy::lab
