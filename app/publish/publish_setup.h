// `--publish` and its options checked and turned into the publishing sink.
#pragma once

#include <optional>
#include <string>

#include "app/publish/publish_sink.h"
#include "app/publish_start.h"

namespace orphy::app::publish {

// The plan, or nullopt with `error` saying why (a usage error). Reads the
// CA and password files and the environment; shows no password.
std::optional<PublishPlan> plan_publishing(const PublishOptions& options, orphy_file_format format, std::string& error);

// Adds the sink to the request: exit_ok, or exit_usage with a message.
int add_publishing(RecordRequest& request, const PublishOptions& options);

}  // namespace orphy::app::publish
