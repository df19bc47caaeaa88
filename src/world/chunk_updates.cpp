/*
 * Records the main thread's description of chunks and squares into the current player state's
 * command list, through cursors kept in the context. chunkBeginUpdate opens a chunk,
 * squareBeginUpdate opens a square in it, squareSet and squareAddObject fill that square, and the
 * end calls clear the cursors. Square and object records come from the state's pools and go back
 * to them. A chunk reaches the map only when its InstallChunk command is replayed.
 */
#include "world/chunk_updates.h"

#include "state/context.h"
#include "state/player_state.h"
#include "state/update_command.h"
#include "core/wrap.h"
#include "world/chunk_map.h"
#include "world/square.h"

namespace lumetra {

namespace {

// These are the command types that change the window's position. An InstallChunk recorded before
// one of them would be placed against the old window.
bool movesWindow(int32_t type) {
    return type == ScrollLeft || type == ScrollRight || type == ScrollUp || type == ScrollDown ||
           type == Teleport;
}

}  // namespace

void chunkBeginUpdate(int32_t chunkX, int32_t chunkY) {
    Context& ctx = context();
    PlayerState* state = ctx.currentState;
    std::vector<UpdateCommand*>& recording = state->recording;
    for (size_t i = 0; i < recording.size(); ++i) {
        UpdateCommand* command = recording[i];
        if (command->type != InstallChunk || command->chunk->chunkX != chunkX ||
            command->chunk->chunkY != chunkY) {
            continue;
        }
        // A chunk recorded before a scroll or teleport would be placed against the old window;
        // continuing it moves it behind them, so it lands in the window as it will be.
        for (size_t j = i + 1; j < recording.size(); ++j) {
            // Only the first matching command is considered, and it moves straight to the end.
            // Example: [Install(3,4), ScrollLeft] becomes [ScrollLeft, Install(3,4)] when chunk
            // (3,4) is opened again.
            if (!movesWindow(recording[j]->type)) continue;
            recording.erase(recording.begin() + std::ptrdiff_t(i));
            recording.push_back(command);
            break;
        }
        ctx.currentChunk = command->chunk;
        return;
    }
    // With no matching command, a new chunk of this state starts, recorded as one more
    // InstallChunk at the end.
    reserveOneMore(recording);
    auto* chunk = new Chunk();
    chunk->state = state;
    chunk->map = state->chunkMap;
    chunk->chunkX = chunkX;
    chunk->chunkY = chunkY;
    UpdateCommand* command;
    try {
        command = takeCommand(state);
    } catch (...) {
        delete chunk;
        throw;
    }
    command->type = InstallChunk;
    command->chunk = chunk;
    recording.push_back(command);
    ctx.currentChunk = chunk;
}

void chunkEndUpdate() { context().currentChunk = nullptr; }

void squareBeginUpdate(int32_t x, int32_t y, int32_t z) {
    Context& ctx = context();
    Chunk* chunk = ctx.currentChunk;
    Square** slot = squareSlot(chunk, x, y, z);
    // Only an empty slot gets a record and coordinates; a square already in the slot keeps its
    // own.
    if (*slot == nullptr) {
        Square* square = takeFromPool(ctx.currentState->squarePool);
        if (square == nullptr) square = new Square();
        // The world position is the local one plus the chunk's offset, wrapped to 32 bits. With
        // 10-square chunks, chunkX 3 and x 7 give 37.
        square->x = wrap32(int64_t(x) + int64_t(chunk->chunkX) * CHUNK_SIZE);
        square->y = wrap32(int64_t(y) + int64_t(chunk->chunkY) * CHUNK_SIZE);
        square->z = static_cast<int8_t>(z);
        *slot = square;
    }
    // maxLevel only grows here; emptying a slot never lowers it.
    if (z > chunk->maxLevel) chunk->maxLevel = z;
    ctx.currentSquare = *slot;
}

void squareSet(bool blendLeft, bool blendUp, bool blendRight, bool blendDown, bool linksUp,
               int32_t blockMask, int32_t buildingId, int32_t roomId) {
    Context& ctx = context();
    Square* square = ctx.currentSquare;
    RecyclePool<SquareObject>& pool = ctx.currentState->objectPool;
    reserveMore(pool, square->objects.size());
    // The five low bits are rebuilt from the arguments, while bits 0xE0 keep their value.
    square->flags = static_cast<uint8_t>((square->flags & 0xE0) | (blendLeft ? BlendLeft : 0) |
                                         (blendUp ? BlendUp : 0) | (blendRight ? BlendRight : 0) |
                                         (blendDown ? BlendDown : 0) | (linksUp ? LinksUp : 0));
    square->blockMask = static_cast<uint32_t>(blockMask);
    square->buildingId = buildingId;
    square->roomId = roomId;
    // Setting a square sends all its objects back to the pool, so objects have to be added after
    // squareSet.
    for (SquareObject* object : square->objects) pool.push_back(object);
    square->objects.clear();
}

void squareAddObject(int32_t type, uint16_t flags) {
    Context& ctx = context();
    Square* square = ctx.currentSquare;
    reserveOneMore(square->objects);
    SquareObject* object = takeFromPool(ctx.currentState->objectPool);
    if (object == nullptr) object = new SquareObject();
    object->square = square;
    object->type = type;
    object->flags = flags;
    square->objects.push_back(object);
}

void squareEndUpdate() { context().currentSquare = nullptr; }

void squareSetNull(int32_t x, int32_t y, int32_t z) {
    Context& ctx = context();
    Square** slot = squareSlot(ctx.currentChunk, x, y, z);
    if (*slot == nullptr) return;
    ctx.currentState->squarePool.push_back(*slot);
    // The open square must not keep pointing at a pooled record.
    if (*slot == ctx.currentSquare) ctx.currentSquare = nullptr;
    *slot = nullptr;
}

bool chunkLightingDone(const PlayerState* state, int32_t chunkX, int32_t chunkY) {
    const LevelBlock& published = state->publishedLevels[0];
    const ChunkMap* map = state->chunkMap;
    // Positions are taken against the published level block's origin, not the map's current first
    // column, so the answer matches the published flags. Example: published origin x -50 and
    // chunkX -3 give column 2.
    const int64_t cx = int64_t(chunkX) - published.originX / CHUNK_SIZE;
    const int64_t cy = int64_t(chunkY) - published.originY / CHUNK_SIZE;
    if (cx < 0 || cx >= map->widthChunks || cy < 0 || cy >= map->heightChunks) return false;
    return map->chunkLit[size_t(cy) * size_t(map->widthChunks) + size_t(cx)] != 0;
}

uint16_t curtainFlags(int32_t edges, bool open) {
    // 0x28 is CurtainUp | CurtainDown, so a curtain on either edge stands across y. The low 16
    // bits of edges are kept: edges 0x08, closed, give 0x0A.
    return static_cast<uint16_t>(((edges & 0x28) != 0 ? ObjUpEdge : 0) | (open ? ObjOpen : 0) |
                                 (static_cast<uint32_t>(edges) & 0xFFFFu));
}

uint16_t doorFlags(bool upEdge, bool open, bool seeThrough) {
    return static_cast<uint16_t>((upEdge ? ObjUpEdge : 0) | (open ? ObjOpen : 0) |
                                 (seeThrough ? ObjSeeThrough : 0));
}

uint16_t thumpableFlags(bool upEdge, bool open, bool blocksSight, bool ignored) {
    return static_cast<uint16_t>((upEdge ? ObjUpEdge : 0) | (open ? ObjOpen : 0) |
                                 (blocksSight ? ObjBlocksSight : 0) | (ignored ? ObjIgnored : 0));
}

uint16_t windowFlags(bool upEdge, bool open, bool blocksSight) {
    return static_cast<uint16_t>((upEdge ? ObjUpEdge : 0) | (open ? ObjOpen : 0) |
                                 (blocksSight ? ObjBlocksSight : 0));
}

}  // namespace lumetra
