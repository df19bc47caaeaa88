// Small worlds for the traversal tests, built directly on a player state's chunk map: squares,
// walls (block mask bits) and edge objects placed by world coordinates.
#pragma once

#include <cstdint>
#include <memory>
#include <ostream>
#include <vector>

#include "record_helpers.h"
#include "state/player_state.h"
#include "traversal/line_walk.h"
#include "world/chunk.h"
#include "world/chunk_map.h"
#include "world/square.h"
#include "world/square_object.h"

namespace lumetra::test {

/// A player state with a window of chunks and no squares until they are added. Owns the state.
class TraversalWorld {
public:
    TraversalWorld(int32_t chunkMinX, int32_t chunkMinY, int32_t widthChunks, int32_t heightChunks)
        : owned(createState(0, chunkMinX, chunkMinY, widthChunks, heightChunks)),
          state(owned.get()),
          map(state->chunkMap) {}
    TraversalWorld(const TraversalWorld&) = delete;
    TraversalWorld& operator=(const TraversalWorld&) = delete;

    /// The square at (x, y, z), created (no walls, no objects, outdoors) when absent. The
    /// position must lie inside the window.
    Square* add(int32_t x, int32_t y, int32_t z) {
        const int32_t cx = floorDiv(x), cy = floorDiv(y);
        Chunk* chunk = getChunk(map, cx, cy);
        if (chunk == nullptr) {
            auto created = std::make_unique<Chunk>();
            created->chunkX = cx;
            created->chunkY = cy;
            chunk = created.get();
            placeChunk(map, std::move(created), state->returnedSquares);
        }
        std::unique_ptr<Square>& slot =
            *squareSlot(*chunk, x - cx * CHUNK_SIZE, y - cy * CHUNK_SIZE, z);
        if (slot == nullptr) {
            slot = std::make_unique<Square>();
            slot->x = x;
            slot->y = y;
            slot->z = static_cast<int8_t>(z);
            slot->roomId = -1;
            if (z > chunk->maxLevel) chunk->maxLevel = z;
            refreshChunkCells(map, cx - map.minChunkX, cy - map.minChunkY);
        }
        return slot.get();
    }

    /// Every square of the box [x0, x1] x [y0, y1] on level z.
    void fill(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t z) {
        for (int32_t x = x0; x <= x1; ++x) {
            for (int32_t y = y0; y <= y1; ++y) add(x, y, z);
        }
    }

    /// Removes the square at (x, y, z) (with its objects), if present.
    void remove(int32_t x, int32_t y, int32_t z) {
        Chunk* chunk = getChunk(map, floorDiv(x), floorDiv(y));
        if (chunk == nullptr) return;
        std::unique_ptr<Square>* slot =
            squareSlot(*chunk, x - floorDiv(x) * CHUNK_SIZE, y - floorDiv(y) * CHUNK_SIZE, z);
        if (slot != nullptr) slot->reset();
        refreshChunkCells(map, chunk->chunkX - map.minChunkX, chunk->chunkY - map.minChunkY);
    }

    Square* at(int32_t x, int32_t y, int32_t z) const { return squareAt(map, x, y, z); }

    /// Brings the map's cells up to date after squares were changed in place (walls, objects,
    /// flags set after add): the step memo of line walks is forgotten. The engine never
    /// changes a square in place; tests that do call this before walking again.
    void refresh() {
        for (int32_t cy = 0; cy < map.heightChunks; ++cy) {
            for (int32_t cx = 0; cx < map.widthChunks; ++cx) refreshChunkCells(map, cx, cy);
        }
    }

    /// Sets the block-mask bit of the step from `square` toward (dx, dy, dz).
    static void wall(Square* square, int dx, int dy, int dz) {
        square->blockMask |= stepBit(dx, dy, dz);
    }

    static SquareObject* addObject(Square* square, SquareObjectType type, uint16_t flags) {
        auto object = std::make_unique<SquareObject>();
        object->square = square;
        object->type = type;
        object->flags = flags;
        square->objects.push_back(std::move(object));
        return square->objects.back().get();
    }
    static SquareObject* addDoor(Square* s, bool upEdge, bool open, bool seeThrough) {
        return addObject(s, SquareObjectType::Door, doorFlags(upEdge, open, seeThrough));
    }
    static SquareObject* addWindow(Square* s, bool upEdge, bool open, bool blocksSight) {
        return addObject(s, SquareObjectType::Window, windowFlags(upEdge, open, blocksSight));
    }
    static SquareObject* addThumpable(Square* s, bool upEdge, bool open, bool blocksSight,
                                      bool ignored) {
        return addObject(s, SquareObjectType::Thumpable,
                         thumpableFlags(upEdge, open, blocksSight, ignored));
    }
    static SquareObject* addCurtain(Square* s, int32_t edges, bool open) {
        return addObject(s, SquareObjectType::Curtain, curtainFlags(edges, open));
    }

    std::unique_ptr<PlayerState> owned;
    PlayerState* state;
    ChunkMap& map;  ///< the state's window

private:
    static int32_t floorDiv(int32_t v) {
        return static_cast<int32_t>(v >= 0 ? v / CHUNK_SIZE
                                           : -((-int64_t(v) + CHUNK_SIZE - 1) / CHUNK_SIZE));
    }
};

/// A square position, as reported to a visitor.
struct Visit {
    int32_t x, y, z;
    bool operator==(const Visit& o) const { return x == o.x && y == o.y && z == o.z; }
};

inline std::ostream& operator<<(std::ostream& out, const Visit& v) {
    return out << "(" << v.x << ", " << v.y << ", " << v.z << ")";
}

/// Remembers every square a walk visits, in order, and every origin it was given.
class RecordingVisitor : public LosVisitor {
public:
    void visit(int32_t originX, int32_t originY, int32_t originZ, const Square* square) override {
        visits.push_back({square->x, square->y, square->z});
        origins.push_back({originX, originY, originZ});
    }
    std::vector<Visit> visits;
    std::vector<Visit> origins;
};

}  // namespace lumetra::test
