#include "state/context.h"

namespace lumetra {

namespace {
// Constructed when the library is loaded: the registry's containers first, then the slots and
// the cursors.
Context gContext;
}  // namespace

Context& context() {
    return gContext;
}

}  // namespace lumetra
