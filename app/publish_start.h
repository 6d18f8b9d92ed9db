// How `orphy record --publish` gets its publisher.
//
// libmosquitto is a shared library only, as cpp-httplib is: the static
// `orphy` hands its command line to `orphy-view`, the same command linked
// dynamically, which publishes in its own process. A build without
// libmosquitto says publishing is not available. A program links one of
// publish_here.cpp, publish_elsewhere.cpp and publish_unavailable.cpp.
#pragma once

#include <string>

#include "app/record_command.h"

namespace orphy::app {

struct PublishOptions {
  std::string url;            // --publish mqtt://HOST[:PORT]/PREFIX
  std::string station;        // --station NAME; "" for the machine's host name
  std::string ca_file;        // --publish-ca FILE; "" for the system's CA store (mqtts)
  std::string user;           // --publish-user NAME
  std::string password_file;  // --publish-password-file FILE; else ORPHY_PUBLISH_PASSWORD
  std::string wait;           // --publish-wait DURATION; "" for 5 s
};

// exit_ok when the recording may go on with its publisher, or exit_usage
// with a message: all of it before anything is sent to the box. May not
// return at all: the sibling then runs the command in this process.
int start_publishing(RecordRequest& request, const PublishOptions& options, char** argv);

}  // namespace orphy::app
