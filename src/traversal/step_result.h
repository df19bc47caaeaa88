// The outcome of one step test or of a whole line walk.
#pragma once

#include <cstdint>

namespace lumetra {

enum StepResult : int32_t {
    Clear = 0,              ///< nothing on the step
    ThroughOpenDoor = 1,    ///< passes an open see-through door
    ThroughWindow = 2,      ///< passes a window that does not block
    Blocked = 3,            ///< the step is blocked
    ThroughClosedDoor = 4,  ///< passes a closed see-through door
};

}  // namespace lumetra
