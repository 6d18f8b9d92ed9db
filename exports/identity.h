// What tells the five builds apart: the port number and the texts that name
// it. Defined once per program from compile definitions; constant-initialised
// so that a host that loads the program as a module sees it too.
#pragma once

namespace orphy {

struct BuildIdentity {
  int port_number;          // 1..5
  const char* port_name;    // "Com2:"
  const char* titre;        // "Orphy GTS, Com2:"
  const char* detail;       // "DLL pour Orphy GTS en Com2:, par Ostrevan, le 15 janvier 2008"
};

extern const BuildIdentity build_identity;

const char* titre();
const char* detail();

}  // namespace orphy
