/*
 * Lookup helpers over command lists: a linear scan that returns the first matching command (the
 * list keeps ownership), and a test for the window-moving kinds.
 */
#include "state/update_command.h"

namespace lumetra {

UpdateCommand* firstOfType(const CommandList& list, CommandType type) {
    for (const auto& command : list) {
        if (command->type == type) return command.get();
    }
    return nullptr;
}

bool movesWindow(CommandType type) {
    switch (type) {
        case CommandType::ScrollLeft:
        case CommandType::ScrollRight:
        case CommandType::ScrollUp:
        case CommandType::ScrollDown:
        case CommandType::Teleport:
            return true;
        // Installs, player records, light changes and end-of-frame markers leave the window in
        // place.
        default:
            return false;
    }
}

}  // namespace lumetra
