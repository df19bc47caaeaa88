// Update commands: every change recorded on the main thread travels to the lighting thread as
// one of these records, and is applied by the replay.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "lighting/player_record.h"
#include "world/chunk.h"

namespace lumetra {

struct Light;

enum class CommandType : int32_t {
    ScrollLeft = 0,
    ScrollRight = 1,
    ScrollUp = 2,
    ScrollDown = 3,
    InstallChunk = 4,
    SetPlayer = 5,
    LightChanges = 6,
    Teleport = 7,
    EndFrame = 8,
};

/// One record type for every command kind; each kind uses only its own fields and leaves the
/// others as they were (a recycled record may carry stale values in fields of other kinds).
struct UpdateCommand {
    CommandType type = CommandType::ScrollLeft;
    std::unique_ptr<Chunk> chunk;  ///< InstallChunk: the chunk, until the replay installs it
    float red = 0.0f;              ///< EndFrame: frame colour
    float green = 0.0f;
    float blue = 0.0f;
    std::unique_ptr<PlayerRecord> player;  ///< SetPlayer: the record, until replayed
    float scalar0 = 0.0f;                  ///< EndFrame: frame scalars
    float scalar1 = 0.0f;
    float scalar2 = 0.0f;
    float scalar3 = 0.0f;
    bool resetVisibility = false;  ///< EndFrame: true if any merged call asked
    float relightScore = 0.0f;     ///< EndFrame: largest value of the merged calls
    int32_t frameCount = 0;        ///< EndFrame: merged calls (saturating)
    int32_t topPlayerIndex = -1;   ///< EndFrame: highest slot with a state at creation
    int32_t chunkX = 0;            ///< Teleport: new map origin [chunks]
    int32_t chunkY = 0;
    std::vector<Light*> lightsToAdd;     ///< LightChanges
    std::vector<Light*> lightsToRemove;  ///< LightChanges
};

/// A list of commands in the order they were recorded; it owns them.
using CommandList = std::vector<std::unique_ptr<UpdateCommand>>;

/// The first command of `type` in the list, or null.
UpdateCommand* firstOfType(const CommandList& list, CommandType type);

/// Whether the command moves the window (a scroll or a teleport).
bool movesWindow(CommandType type);

}  // namespace lumetra
