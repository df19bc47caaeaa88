#include "state/player_commands.h"

#include "state/player_record.h"
#include "state/player_state.h"
#include "state/update_command.h"

namespace lumetra {

namespace {

/// The first command of `type` still in `recording`, or null.
UpdateCommand* firstRecorded(PlayerState* state, int32_t type) {
    for (UpdateCommand* command : state->recording) {
        if (command->type == type) return command;
    }
    return nullptr;
}

/// Takes a command record and appends it to `recording` as a command of `type`.
UpdateCommand* appendCommand(PlayerState* state, int32_t type) {
    reserveOneMore(state->recording);
    UpdateCommand* command = takeCommand(state);
    command->type = type;
    state->recording.push_back(command);
    return command;
}

void setPlayerFields(PlayerRecord* record, float x, float y, float z, float lookX, float lookY,
                     bool seeAll, bool seeAllSuppressed, bool spareFlag, bool slowFade,
                     float nearFactor, float nearDistance, float coneThreshold) {
    record->x = x;
    record->y = y;
    record->z = z;
    record->lookX = lookX;
    record->lookY = lookY;
    record->seeAll = seeAll;
    record->seeAllSuppressed = seeAllSuppressed;
    record->spareFlag = spareFlag;
    record->slowFade = slowFade;
    record->nearDistance = nearDistance;
    record->nearFactor = nearFactor;
    record->coneThreshold = coneThreshold;
}

}  // namespace

void recordScroll(PlayerState* state, int32_t type) { appendCommand(state, type); }

void recordTeleport(PlayerState* state, int32_t chunkX, int32_t chunkY) {
    UpdateCommand* command = firstRecorded(state, Teleport);
    if (command == nullptr) command = appendCommand(state, Teleport);
    command->chunkX = chunkX;
    command->chunkY = chunkY;
}

void playerSet(PlayerState* state, float x, float y, float z, float lookX, float lookY,
               bool seeAll, bool seeAllSuppressed, bool spareFlag, bool slowFade,
               float nearFactor, float nearDistance, float coneThreshold) {
    if (UpdateCommand* command = firstRecorded(state, SetPlayer)) {
        setPlayerFields(command->player, x, y, z, lookX, lookY, seeAll, seeAllSuppressed,
                        spareFlag, slowFade, nearFactor, nearDistance, coneThreshold);
        return;
    }
    PlayerRecord* record = takeFromPool(state->playerPool);
    if (record == nullptr) record = new PlayerRecord();
    record->state = state;
    record->square = nullptr;
    setPlayerFields(record, x, y, z, lookX, lookY, seeAll, seeAllSuppressed, spareFlag,
                    slowFade, nearFactor, nearDistance, coneThreshold);
    UpdateCommand* command;
    try {
        command = appendCommand(state, SetPlayer);
    } catch (...) {
        state->playerPool.push_back(record);  // capacity is there: it was just taken or new
        throw;
    }
    command->player = record;
}

}  // namespace lumetra
