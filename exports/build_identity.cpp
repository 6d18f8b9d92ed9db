// Compiled once per program with the build's port number and texts.
#include "exports/identity.h"

#ifndef ORPHY_PORT_NUMBER
#error "ORPHY_PORT_NUMBER must be defined for each program"
#endif

namespace orphy {

constinit const BuildIdentity build_identity{ORPHY_PORT_NUMBER, ORPHY_PORT_NAME, ORPHY_TITRE, ORPHY_DETAIL};

}  // namespace orphy
