/*
 * Records window moves and the player record as commands on the main thread, appending them to the
 * state's recording list and taking command records from the command pool. Scrolls always append a
 * new command. A teleport or a player record overwrites the first command of its type still in the
 * recording, so repeated calls between hand-overs update that one command. Every path reserves
 * room in the recording before a record leaves its pool, so the append after it cannot fail and
 * lose the record.
 */
#include "state/player_commands.h"

#include <utility>

#include "state/player_state.h"

namespace lumetra {

namespace {

/// Takes a command record and appends it to `recording` as a command of `type`.
UpdateCommand* appendCommand(PlayerState& state, CommandType type) {
    // Reserving first means a failed allocation throws while every record is still in its pool;
    // the push_back below then cannot reallocate.
    reserveOneMore(state.recording);
    state.recording.push_back(takeOrCreate(state.commandPool));
    UpdateCommand* command = state.recording.back().get();
    command->type = type;
    return command;
}

// Copies each argument into the field of the same name, whatever order the parameters come in; the
// square field is left to the caller.
void setPlayerFields(PlayerRecord& record, float x, float y, float z, float lookX, float lookY,
                     bool seeAll, bool seeAllSuppressed, bool spareFlag, bool slowFade,
                     float nearFactor, float nearDistance, float coneThreshold) {
    record.x = x;
    record.y = y;
    record.z = z;
    record.lookX = lookX;
    record.lookY = lookY;
    record.seeAll = seeAll;
    record.seeAllSuppressed = seeAllSuppressed;
    record.spareFlag = spareFlag;
    record.slowFade = slowFade;
    record.nearDistance = nearDistance;
    record.nearFactor = nearFactor;
    record.coneThreshold = coneThreshold;
}

}  // namespace

void recordScroll(PlayerState& state, CommandType type) {
    appendCommand(state, type);
}

void recordTeleport(PlayerState& state, int32_t chunkX, int32_t chunkY) {
    // The command keeps its place in the list where it was first recorded; only its chunk
    // coordinates change.
    UpdateCommand* command = firstOfType(state.recording, CommandType::Teleport);
    if (command == nullptr) command = appendCommand(state, CommandType::Teleport);
    command->chunkX = chunkX;
    command->chunkY = chunkY;
}

void playerSet(PlayerState& state, float x, float y, float z, float lookX, float lookY, bool seeAll,
               bool seeAllSuppressed, bool spareFlag, bool slowFade, float nearFactor,
               float nearDistance, float coneThreshold) {
    // An existing SetPlayer command takes the new values in place, which allocates nothing.
    if (UpdateCommand* command = firstOfType(state.recording, CommandType::SetPlayer)) {
        setPlayerFields(*command->player, x, y, z, lookX, lookY, seeAll, seeAllSuppressed,
                        spareFlag, slowFade, nearFactor, nearDistance, coneThreshold);
        return;
    }
    // Both records are had before either leaves its pool: a failed allocation changes nothing.
    reserveOneMore(state.recording);
    // A new PlayerRecord is allocated only when the pool is empty. Otherwise the pooled record is
    // taken only after takeOrCreate has succeeded, so a throw there leaves the player pool as it
    // was.
    std::unique_ptr<PlayerRecord> record =
        state.playerPool.empty() ? std::make_unique<PlayerRecord>() : nullptr;
    std::unique_ptr<UpdateCommand> command = takeOrCreate(state.commandPool);
    if (record == nullptr) record = takeFromPool(state.playerPool);
    // A pooled record may still point at a square of an earlier map; the square is set again by
    // locatePlayer after the replay.
    record->square = nullptr;
    setPlayerFields(*record, x, y, z, lookX, lookY, seeAll, seeAllSuppressed, spareFlag, slowFade,
                    nearFactor, nearDistance, coneThreshold);
    command->type = CommandType::SetPlayer;
    command->player = std::move(record);
    state.recording.push_back(std::move(command));
}

}  // namespace lumetra
