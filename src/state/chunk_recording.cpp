/*
 * Builds a player state's chunk and square records on the main thread, working through the cursors
 * kept in the context. chunkBeginUpdate sets currentChunk, either to a chunk still waiting as an
 * InstallChunk command in the state's recording list or to a new one queued there. The square
 * calls work on currentChunk and set currentSquare, which squareSet and squareAddObject then fill
 * in. Square and object records are taken from the state's pools and returned to them, so emptied
 * slots and replaced objects are reused later. A chunk must be open before a square, and a square
 * before its contents, since these pointers are used without checks.
 */
#include "state/chunk_recording.h"

#include <utility>

#include "core/wrap.h"
#include "state/context.h"
#include "state/player_state.h"
#include "state/update_command.h"
#include "world/chunk_map.h"
#include "world/square.h"

namespace lumetra {

// Every InstallChunk still in the list is compared by chunk coordinates; only the first match is
// continued.
void chunkBeginUpdate(int32_t chunkX, int32_t chunkY) {
    Context& ctx = context();
    CommandList& recording = ctx.currentState->recording;
    for (size_t i = 0; i < recording.size(); ++i) {
        UpdateCommand& command = *recording[i];
        if (command.type != CommandType::InstallChunk || command.chunk->chunkX != chunkX ||
            command.chunk->chunkY != chunkY) {
            continue;
        }
        ctx.currentChunk = command.chunk.get();
        // A chunk recorded before a scroll or teleport would be placed against the old window;
        // continuing it moves it behind them, so it lands in the window as it will be.
        for (size_t j = i + 1; j < recording.size(); ++j) {
            // One later scroll or teleport is enough to send the command to the end of the list;
            // otherwise it keeps its place.
            if (!movesWindow(recording[j]->type)) continue;
            std::unique_ptr<UpdateCommand> moved = std::move(recording[i]);
            recording.erase(recording.begin() + std::ptrdiff_t(i));
            recording.push_back(std::move(moved));
            break;
        }
        return;
    }
    reserveOneMore(recording);
    auto chunk = std::make_unique<Chunk>();
    chunk->chunkX = chunkX;
    chunk->chunkY = chunkY;
    std::unique_ptr<UpdateCommand> command = takeOrCreate(ctx.currentState->commandPool);
    command->type = CommandType::InstallChunk;
    command->chunk = std::move(chunk);
    ctx.currentChunk = command->chunk.get();
    recording.push_back(std::move(command));
}

void chunkEndUpdate() {
    context().currentChunk = nullptr;
}

void squareBeginUpdate(int32_t x, int32_t y, int32_t z) {
    Context& ctx = context();
    Chunk& chunk = *ctx.currentChunk;
    std::unique_ptr<Square>& slot = *squareSlot(chunk, x, y, z);
    if (slot == nullptr) {
        PlayerState& state = *ctx.currentState;
        // squareRecords counts only freshly allocated squares, not ones reused from the pool.
        if (state.squarePool.empty()) {
            slot = std::make_unique<Square>();
            ++state.squareRecords;
        } else {
            slot = takeFromPool(state.squarePool);
        }
        // Computed in 64 bits so the product cannot overflow before wrap32: local x 5 in chunk 3
        // gives 5 + 3 * CHUNK_SIZE.
        slot->x = wrap32(int64_t(x) + int64_t(chunk.chunkX) * CHUNK_SIZE);
        slot->y = wrap32(int64_t(y) + int64_t(chunk.chunkY) * CHUNK_SIZE);
        slot->z = static_cast<int8_t>(z);
    }
    // maxLevel only grows here; squareSetNull does not lower it.
    if (z > chunk.maxLevel) chunk.maxLevel = z;
    ctx.currentSquare = slot.get();
}

void squareSet(bool blendLeft, bool blendUp, bool blendRight, bool blendDown, bool linksUp,
               int32_t blockMask, int32_t buildingId, int32_t roomId) {
    Context& ctx = context();
    Square* square = ctx.currentSquare;
    RecyclePool<SquareObject>& pool = ctx.currentState->objectPool;
    // Room for every current object is made in the pool before they are appended to it.
    reserveMore(pool, square->objects.size());
    // The top three bits (0xE0) are kept; the five low bits are replaced by the blend and link
    // flags.
    square->flags = static_cast<uint8_t>((square->flags & 0xE0) | (blendLeft ? BlendLeft : 0) |
                                         (blendUp ? BlendUp : 0) | (blendRight ? BlendRight : 0) |
                                         (blendDown ? BlendDown : 0) | (linksUp ? LinksUp : 0));
    square->blockMask = static_cast<uint32_t>(blockMask);
    square->buildingId = buildingId;
    square->roomId = roomId;
    appendAll(pool, square->objects);  // back to the pool in list order
}

void squareAddObject(SquareObjectType type, uint16_t flags) {
    Context& ctx = context();
    Square* square = ctx.currentSquare;
    reserveOneMore(square->objects);
    std::unique_ptr<SquareObject> object = takeOrCreate(ctx.currentState->objectPool);
    object->square = square;
    object->type = type;
    object->flags = flags;
    square->objects.push_back(std::move(object));
}

void squareEndUpdate() {
    context().currentSquare = nullptr;
}

void squareSetNull(int32_t x, int32_t y, int32_t z) {
    Context& ctx = context();
    std::unique_ptr<Square>& slot = *squareSlot(*ctx.currentChunk, x, y, z);
    if (slot == nullptr) return;
    const Square* square = slot.get();
    // Moving the pointer out leaves the chunk's slot null, so the square is absent until
    // squareBeginUpdate fills it again.
    ctx.currentState->squarePool.push_back(std::move(slot));
    // The open square must not keep pointing at a pooled record.
    if (square == ctx.currentSquare) ctx.currentSquare = nullptr;
}

}  // namespace lumetra
