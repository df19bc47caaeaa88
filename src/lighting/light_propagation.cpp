// Placeholder until light propagation lands.
#include "lighting/light_propagation.h"

namespace lumetra {

void prepareChunk(PlayerState*, Chunk*, int32_t, int32_t) {}

}  // namespace lumetra
