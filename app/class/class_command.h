// `orphy class`: every station of a practical on one page.
#pragma once

#include <string>

namespace orphy::classroom {

struct ClassRequest {
  std::string broker;          // mqtt://HOST[:PORT]/PREFIX or mqtts://
  std::string ca_file;         // --broker-ca
  std::string user;            // --broker-user
  std::string password_file;   // --broker-password-file; else ORPHY_BROKER_PASSWORD
  std::string client_id;       // --client-id; "": orphy-class-HOSTNAME
  std::string listen;          // --listen ADDR:PORT; "": loopback, a port the system chooses
};

// Serves until SIGINT or SIGTERM; returns the exit code.
int run_class(const ClassRequest& request);

}  // namespace orphy::classroom
