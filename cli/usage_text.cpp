/*
 * Builds the usage lines as new strings; port 3, for example, makes the second read "sur la voie
 * serie com3: de dos-windows".
 */
#include "cli/usage_text.h"

namespace orphy {

std::array<std::string, 5> usage_text(int port_number) {
  return {
      "pilote executable pour Orphy GTS",
      "sur la voie serie com" + std::to_string(port_number) + ": de dos-windows",
      "utiliser la syntaxe :",
      "./nompilote ead 0   pour mesure sur la voie 0",
      "./nompilote detail pour avoir des details sur le pilote",
  };
}

}  // namespace orphy
