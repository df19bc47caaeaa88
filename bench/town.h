// The benchmark worlds: deterministic, unbounded towns described square by square, the way the
// game describes its map to a player state.
//
// A town is a grid of 20 x 20-square lots separated by streets (lot offsets 0..2 and 19 are
// always street). Five lots in six hold a building of 11..15 x 10..14 squares with one to
// `levels` floors (every fourth building is as tall as `levels`): outer walls, an inner wall
// splitting each floor into two or three rooms, a front door, inner doors, windows (some
// frosted, the west ones with curtains inside) and stairs in the north-west corner. The sixth
// lot is a park: a low fence of thumpables with a gate, and a few trees that block sight.
// Outdoor squares exist on level 0 only; upper levels hold the buildings' floors.
//
// The "flats" style fills every chunk with one block of four rooms on every level in use
// (walls, doors, windows, curtains, stairs): a chunk of 100 squares per level, each level with
// edge objects, as the main-thread recording benchmark needs.
#pragma once

#include <cstdint>
#include <vector>

namespace lumetra::bench {

/// One curtain, door, thumpable or window, as the squareAdd* calls take it.
struct EdgeObject {
    enum Kind : uint8_t { Curtain, Door, Thumpable, Window };
    Kind kind = Door;
    bool upEdge = false;
    bool open = false;
    bool third = false;    ///< door: seeThrough; thumpable, window: blocksSight
    bool ignored = false;  ///< thumpable only
    int32_t edges = 0;     ///< curtain only: 0x04 left, 0x08 up, 0x10 right, 0x20 down
};

/// What squareSet and the squareAdd* calls send for one square.
struct SquareDescription {
    bool exists = false;
    bool blend[4] = {};  ///< left, up, right, down
    bool linksUp = false;
    int32_t blockMask = 0;
    int32_t buildingId = 0;
    int32_t roomId = -1;  ///< -1: in no room
    int objectCount = 0;
    EdgeObject objects[6];
};

/// The rectangle of one room on one floor, for room lights.
struct RoomRect {
    int32_t buildingId, roomId;
    int32_t x, y, z, width, height;
};

/// A building on its lot.
struct Building {
    int32_t id = 0;
    int32_t x0 = 0, y0 = 0, w = 0, h = 0;  ///< footprint [x0, x0 + w) x [y0, y0 + h)
    int32_t floors = 1;
    int32_t splitX = 0;      ///< inner wall on the left edge of column splitX, every floor
    int32_t splitY = 0;      ///< inner wall on the up edge of row splitY, west half; 0: none
    int32_t doorX = 0;       ///< front door: up edge of (doorX, y0 + h), level 0
    int32_t innerDoorY = 0;  ///< door in the splitX wall
    bool frontDoorOpen = false;
    uint32_t hash = 0;
    bool inside(int32_t x, int32_t y) const {
        return x >= x0 && x < x0 + w && y >= y0 && y < y0 + h;
    }
};

class Town {
public:
    enum class Style { Town, Flats };
    static constexpr int32_t LOT = 20;  ///< lot side [squares]

    Town(int32_t levels, Style style = Style::Town) : levels_(levels), style_(style) {}
    int32_t levels() const { return levels_; }

    /// The square at world (x, y, z); `exists` is false where there is none.
    SquareDescription describe(int32_t x, int32_t y, int32_t z) const;
    /// The building of lot (lotX, lotY); false for a park.
    bool buildingOfLot(int32_t lotX, int32_t lotY, Building& out) const;
    /// Every room whose rectangle lies inside [x0, x1) x [y0, y1), lots in row order.
    std::vector<RoomRect> roomsIn(int32_t x0, int32_t y0, int32_t x1, int32_t y1) const;
    /// Floors above ground at (x, y): the building's floor count, 1 outdoors.
    int32_t floorsAt(int32_t x, int32_t y) const;

private:
    SquareDescription describeTown(int32_t x, int32_t y, int32_t z) const;
    SquareDescription describeFlats(int32_t x, int32_t y, int32_t z) const;
    bool buildingAt(int32_t x, int32_t y, int32_t z, Building& out) const;
    bool wallLeft(int32_t x, int32_t y, int32_t z) const;
    bool wallUp(int32_t x, int32_t y, int32_t z) const;
    bool stepBlocked(int32_t x, int32_t y, int32_t z, int dx, int dy) const;
    bool stairs(int32_t x, int32_t y, int32_t z) const;

    int32_t levels_;
    Style style_;
};

/// A deterministic 32-bit mix of three integers.
uint32_t mix3(int32_t a, int32_t b, int32_t c);
/// Division rounding toward negative infinity.
inline int32_t floorDiv(int32_t a, int32_t b) {
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

}  // namespace lumetra::bench
