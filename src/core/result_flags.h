// The bits of a square's result flags, as the queries report them.
#pragma once

#include <cstdint>

namespace lumetra {

enum ResultFlag : uint8_t {
    FlagSeen = 0x01,      ///< the player has seen the square (remembered)
    FlagCanSee = 0x02,    ///< the player sees it now
    FlagCouldSee = 0x04,  ///< a line of sight reaches it, whatever the view cone
};

/// The three bits the visibility step decides and the queries report.
constexpr uint8_t VISIBILITY_FLAGS = FlagSeen | FlagCanSee | FlagCouldSee;

}  // namespace lumetra
