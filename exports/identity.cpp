/*
 * Hands out the build's two texts as stored pointers, without copying.
 */
#include "exports/identity.h"

namespace orphy {

const char* titre() { return build_identity.titre; }
const char* detail() { return build_identity.detail; }

}  // namespace orphy
