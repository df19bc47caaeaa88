#include "state/context.h"

#include "state/player_state.h"

namespace lumetra {

Context::Context() = default;
Context::~Context() = default;

namespace {
// Constructed when the library is loaded: the registry's containers first, then the slots and
// the cursors.
Context gContext;
}  // namespace

Context& context() {
    return gContext;
}

}  // namespace lumetra
