// Placeholder until the traversal lands.
#include "traversal/line_of_sight.h"

namespace lumetra {

StepResult lineOfSight(PlayerState*, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, bool) {
    return Clear;
}

void resetLineOfSightCache(PlayerState*, int32_t, int32_t, int32_t) {}

}  // namespace lumetra
