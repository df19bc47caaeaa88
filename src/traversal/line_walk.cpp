// Placeholder until the traversal lands.
#include "traversal/line_walk.h"

namespace lumetra {

void LosVisitor::visit(PlayerState*, int32_t, int32_t, int32_t, Square*) {}

StepResult walkLine(PlayerState*, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, bool,
                    int32_t, LosVisitor&) {
    return Clear;
}

}  // namespace lumetra
