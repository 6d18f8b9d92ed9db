// The identity of the build for port 2, for tests that link no program.
#include "exports/identity.h"

namespace orphy {

constinit const BuildIdentity build_identity{
    2, "Com2:", "Orphy GTS, Com2:", "DLL pour Orphy GTS en Com2:, par Ostrevan, le 15 janvier 2008"};

}  // namespace orphy
