#include "state/update_command.h"

#include "state/player_record.h"
#include "state/player_state.h"
#include "core/recycle_pool.h"
#include "world/chunk.h"

namespace lumetra {

UpdateCommand* takeCommand(PlayerState* state) {
    UpdateCommand* command = takeFromPool(state->commandPool);
    return command ? command : new UpdateCommand();
}

void freeCommand(UpdateCommand* command, bool owned) {
    if (owned) {
        if (command->type == InstallChunk && command->chunk != nullptr) freeChunk(command->chunk);
        if (command->type == SetPlayer) delete command->player;
    }
    delete command;
}

}  // namespace lumetra
