/*
 * Describes an unbounded town square by square, deriving each lot's building from a hash of the
 * lot coordinates, so any square can be described on demand from the levels count and style alone.
 * describe picks the town or flats layout, then adds blend flags, the stairs link and a block mask
 * built from the wall tests on the edges around the square. wallLeft, wallUp and describeTown's
 * opening loops look at the square's own lot and, on a lot boundary, the neighbouring lot, because
 * an edge there can belong to a building on either side. roomsIn lists room rectangles from the
 * same building fields that roomOf numbers.
 */
#include "town.h"

namespace lumetra::bench {

// Multiplies each input by its own odd constant, xors the products, then spreads the bits with
// three xor-shifts and two multiplies; unsigned arithmetic wraps, and equal inputs always give
// equal results, which keeps every scene identical between runs.
uint32_t mix3(int32_t a, int32_t b, int32_t c) {
    uint32_t h = static_cast<uint32_t>(a) * 0x9E3779B1u ^ static_cast<uint32_t>(b) * 0x85EBCA77u ^
                 static_cast<uint32_t>(c) * 0xC2B2AE3Du;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    h ^= h >> 15;
    return h;
}

namespace {

// Maps offsets -1..1 on each axis to bits 0..26, with the centre at bit 13: (-1,-1,-1) gives bit
// 0, (1,1,1) gives 1 + 3 + 9 + 13 = bit 26.
constexpr int32_t bit(int dx, int dy, int dz) {
    return int32_t(1) << (dx + 3 * dy + 9 * dz + 13);
}

// Objects past the sixth are dropped, matching the fixed objects array.
void add(SquareDescription& d, const EdgeObject& o) {
    if (d.objectCount < 6) d.objects[d.objectCount++] = o;
}

// The brace order is kind, upEdge, open, third, ignored, edges: a door passes false as third, a
// window its frosted flag, a fence its blocksSight flag.
EdgeObject door(bool upEdge, bool open) {
    return {EdgeObject::Door, upEdge, open, false, false, 0};
}
EdgeObject window(bool upEdge, bool open, bool frosted) {
    return {EdgeObject::Window, upEdge, open, frosted, false, 0};
}
EdgeObject curtain(int32_t edges, bool open) {
    return {EdgeObject::Curtain, false, open, false, false, edges};
}
EdgeObject fence(bool upEdge, bool blocksSight, bool ignored) {
    return {EdgeObject::Thumpable, upEdge, false, blocksSight, ignored, 0};
}

// Openings of a building's walls. Windows on the east and south walls stand on the outdoor
// square (objects stand on a square's left or up edge), so they exist on level 0 only.
bool openingLeft(const Building& b, int32_t x, int32_t y, int32_t z) {
    // The west windows sit two rows in from the north and south walls; the east window is on
    // column x0 + w, the outdoor column whose left edge is the east wall.
    const bool innerDoor = x == b.splitX && y == b.innerDoorY;
    const bool westWindow = x == b.x0 && (y == b.y0 + 2 || y == b.y0 + b.h - 3);
    const bool eastWindow = z == 0 && x == b.x0 + b.w && y == b.y0 + b.h / 2;
    return innerDoor || westWindow || eastWindow;
}

bool openingUp(const Building& b, int32_t x, int32_t y, int32_t z) {
    // The front door sits on row y0 + h, the outdoor row south of the building whose up edge is
    // the south wall.
    const bool frontDoor = z == 0 && y == b.y0 + b.h && x == b.doorX;
    const bool splitDoor = b.splitY != 0 && y == b.splitY && x == b.x0 + 1;
    const bool northWindow = y == b.y0 && (x == b.x0 + 3 || x == b.x0 + b.w - 3);
    const bool southWindow = z == 0 && y == b.y0 + b.h && x == b.x0 + b.w - 3;
    return frontDoor || splitDoor || northWindow || southWindow;
}

int32_t roomOf(const Building& b, int32_t x, int32_t y, int32_t z) {
    // East of splitX is room 3; the west half is room 2 south of splitY when there is one, else
    // room 1; e.g. the west-north room on level 1 is 11, the numbering roomsIn uses.
    const int32_t r = x >= b.splitX ? 3 : (b.splitY != 0 && y >= b.splitY ? 2 : 1);
    return z * 10 + r;
}

// Parks: a fence around [3, 16) x [3, 16) of the lot with a gate in its south side.
struct Park {
    int32_t x0, y0, x1, y1, gateX;
};
Park parkOfLot(int32_t lotX, int32_t lotY) {
    const int32_t bx = lotX * Town::LOT, by = lotY * Town::LOT;
    // The south fence lies on the up edge of row 16, so the fenced rows are 3..15; the gate is at
    // lot column 9.
    return {bx + 3, by + 3, bx + 16, by + 16, bx + 9};
}

}  // namespace

bool Town::buildingOfLot(int32_t lotX, int32_t lotY, Building& b) const {
    const uint32_t h = mix3(lotX, lotY, 7);
    // A hash divisible by six leaves the lot a park.
    if (h % 6 == 0) return false;
    b.hash = h;
    // Both lot coordinates are masked to 15 bits, so negative lots get positive ids, and since
    // lotY stays below 40000 distinct masked pairs give distinct ids that fit in int32.
    b.id = 1 + (lotX & 0x7FFF) * 40000 + (lotY & 0x7FFF);
    // Offsets of 3 or 4 plus widths up to 15 keep the east wall at lot column 19 at most: x0 = lot
    // + 4 and w = 15 put it on the left edge of column 19.
    b.x0 = lotX * LOT + 3 + int32_t((h >> 3) & 1);
    b.y0 = lotY * LOT + 3 + int32_t((h >> 5) & 1);
    b.w = 11 + int32_t((h >> 7) % 5);
    b.h = 10 + int32_t((h >> 10) % 5);
    if (levels_ <= 1) {
        b.floors = 1;
    } else {
        // When hash bits 13 and 14 are both zero the building has every level; otherwise
        // 1..levels_ floors.
        b.floors = ((h >> 13) & 3) == 0 ? levels_ : 1 + int32_t((h >> 15) % uint32_t(levels_));
    }
    b.splitX = b.x0 + b.w / 2;
    // Only buildings 12 to 14 rows high get a second west room, split at the middle row.
    b.splitY = b.h >= 12 ? b.y0 + b.h / 2 : 0;
    b.doorX = b.x0 + 2 + int32_t((h >> 17) % 3);
    // The inner door lands on rows y0 + 1 .. y0 + h - 2.
    b.innerDoorY = b.y0 + 1 + int32_t((h >> 19) % uint32_t(b.h - 2));
    b.frontDoorOpen = ((h >> 23) & 1) != 0;
    return true;
}

bool Town::buildingAt(int32_t x, int32_t y, int32_t z, Building& out) const {
    // floorDiv keeps squares at negative coordinates in the right lot; levels at or above the
    // floor count are outside the building.
    if (!buildingOfLot(floorDiv(x, LOT), floorDiv(y, LOT), out)) return false;
    return out.inside(x, y) && z < out.floors;
}

int32_t Town::floorsAt(int32_t x, int32_t y) const {
    if (style_ == Style::Flats) return levels_;
    Building b;
    return buildingAt(x, y, 0, b) ? b.floors : 1;
}

bool Town::wallLeft(int32_t x, int32_t y, int32_t z) const {
    if (style_ == Style::Flats) {
        // Local coordinates inside the 10-square chunk: walls run on local columns 0 and 5, with
        // gaps at rows 2 and 7.
        const int32_t lx = x - floorDiv(x, 10) * 10, ly = y - floorDiv(y, 10) * 10;
        if (lx != 0 && lx != 5) return false;
        if (lx == 5) return ly != 2 && ly != 7;  // inner doors
        return ly != 2 && ly != 7;               // windows in the west wall
    }
    const int32_t lotY = floorDiv(y, LOT);
    // Edge x is the left edge of column x and the right edge of column x - 1, so its wall can
    // belong to either column's lot; the second lot is checked only when the two differ.
    const int32_t lots[2] = {floorDiv(x, LOT), floorDiv(x - 1, LOT)};
    for (int i = 0; i < 2; ++i) {
        if (i == 1 && lots[1] == lots[0]) break;
        Building b;
        if (!buildingOfLot(lots[i], lotY, b)) continue;
        if (z >= b.floors || y < b.y0 || y >= b.y0 + b.h) continue;
        const bool wall = x == b.x0 || x == b.x0 + b.w || x == b.splitX;
        if (wall && !openingLeft(b, x, y, z)) return true;
    }
    return false;
}

bool Town::wallUp(int32_t x, int32_t y, int32_t z) const {
    if (style_ == Style::Flats) {
        const int32_t lx = x - floorDiv(x, 10) * 10, ly = y - floorDiv(y, 10) * 10;
        if (ly != 0 && ly != 5) return false;
        if (ly == 5) return lx != 2 && lx != 7;             // inner doors
        return lx != 2 && lx != 7 && !(z == 0 && lx == 4);  // windows, the front door
    }
    const int32_t lotX = floorDiv(x, LOT);
    const int32_t lots[2] = {floorDiv(y, LOT), floorDiv(y - 1, LOT)};
    for (int i = 0; i < 2; ++i) {
        if (i == 1 && lots[1] == lots[0]) break;
        Building b;
        if (!buildingOfLot(lotX, lots[i], b)) continue;
        if (z >= b.floors || x < b.x0 || x >= b.x0 + b.w) continue;
        const bool outer = y == b.y0 || y == b.y0 + b.h;
        // The splitY wall crosses the west half only, up to splitX.
        const bool inner = b.splitY != 0 && y == b.splitY && x < b.splitX;
        if ((outer || inner) && !openingUp(b, x, y, z)) return true;
    }
    return false;
}

// A step toward negative x tests the square's own left edge, toward positive x the left edge of x
// + 1; rows work the same with up edges. E.g. dx = 1, dy = -1 tests wallLeft(x+1, y),
// wallLeft(x+1, y-1), wallUp(x, y) and wallUp(x+1, y).
bool Town::stepBlocked(int32_t x, int32_t y, int32_t z, int dx, int dy) const {
    auto xEdge = [&](int32_t row) {
        return dx < 0 ? wallLeft(x, row, z) : wallLeft(x + 1, row, z);
    };
    auto yEdge = [&](int32_t col) { return dy < 0 ? wallUp(col, y, z) : wallUp(col, y + 1, z); };
    if (dy == 0) return xEdge(y);
    if (dx == 0) return yEdge(x);
    // A diagonal step is blocked by a wall on any of the four edges around the corner it cuts.
    return xEdge(y) || xEdge(y + dy) || yEdge(x) || yEdge(x + dx);
}

bool Town::stairs(int32_t x, int32_t y, int32_t z) const {
    // The top level in use never has stairs, since there is nothing to climb to.
    if (z + 1 >= levels_) return false;
    if (style_ == Style::Flats) {
        return x - floorDiv(x, 10) * 10 == 1 && y - floorDiv(y, 10) * 10 == 1;
    }
    Building b;
    // Stairs stand at the building's (x0 + 1, y0 + 1) on every floor but its top one.
    return buildingAt(x, y, z, b) && z + 1 < b.floors && x == b.x0 + 1 && y == b.y0 + 1;
}

SquareDescription Town::describe(int32_t x, int32_t y, int32_t z) const {
    SquareDescription d = style_ == Style::Flats ? describeFlats(x, y, z) : describeTown(x, y, z);
    if (!d.exists) return d;
    const uint32_t m = mix3(x, y, z);
    // Each blend flag reads two hash bits (from bit 4, 7, 10 or 13) and is set when both are zero.
    for (int i = 0; i < 4; ++i) d.blend[i] = ((m >> (i * 3 + 4)) & 3u) == 0;
    d.linksUp = stairs(x, y, z);
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            if ((dx != 0 || dy != 0) && stepBlocked(x, y, z, dx, dy)) d.blockMask |= bit(dx, dy, 0);
        }
    }
    // Floors and ceilings block, except at stairs.
    const bool stairsBelow = z > 0 && stairs(x, y, z - 1);
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            // Every upper neighbour, the one straight above included, is blocked unless this
            // square has stairs; every lower one unless the square below has them.
            if (!d.linksUp) d.blockMask |= bit(dx, dy, 1);
            if (!stairsBelow) d.blockMask |= bit(dx, dy, -1);
        }
    }
    return d;
}

SquareDescription Town::describeTown(int32_t x, int32_t y, int32_t z) const {
    SquareDescription d;
    Building b;
    const bool inBuilding = buildingAt(x, y, z, b);
    // Above ground only building floors exist; anything else returns with exists false and no
    // objects.
    if (z > 0 && !inBuilding) return d;  // open air above the ground
    d.exists = true;
    if (inBuilding) {
        d.buildingId = b.id;
        d.roomId = roomOf(b, x, y, z);
    }
    // Objects in the openings whose left or up edge this square is.
    const int32_t lotX = floorDiv(x, LOT), lotY = floorDiv(y, LOT);
    const int32_t leftLots[2] = {lotX, floorDiv(x - 1, LOT)};
    for (int i = 0; i < 2; ++i) {
        if (i == 1 && leftLots[1] == leftLots[0]) break;
        Building o;
        if (!buildingOfLot(leftLots[i], lotY, o) || z >= o.floors) continue;
        if (y < o.y0 || y >= o.y0 + o.h || !openingLeft(o, x, y, z)) continue;
        const uint32_t h = mix3(x, y, z + 11);
        // Openings in the splitX wall are doors; the others are windows, frosted only above level
        // 0, and those in the west wall get a curtain on the left edge.
        if (x == o.splitX) {
            add(d, door(false, (h & 1) != 0));
        } else {
            add(d, window(false, (h & 2) != 0, z > 0 && (h & 12) == 0));
            if (x == o.x0) add(d, curtain(0x04, h % 3 != 0));
        }
    }
    const int32_t upLots[2] = {lotY, floorDiv(y - 1, LOT)};
    for (int i = 0; i < 2; ++i) {
        if (i == 1 && upLots[1] == upLots[0]) break;
        Building o;
        if (!buildingOfLot(lotX, upLots[i], o) || z >= o.floors) continue;
        if (x < o.x0 || x >= o.x0 + o.w || !openingUp(o, x, y, z)) continue;
        const uint32_t h = mix3(x, y, z + 23);
        // The front door is tested first, since it also lies on an outer wall row; splitY openings
        // are always-open doors, and the rest are north or south windows.
        if (z == 0 && y == o.y0 + o.h && x == o.doorX) {
            add(d, door(true, o.frontDoorOpen));
        } else if (o.splitY != 0 && y == o.splitY) {
            add(d, door(true, true));
        } else {
            add(d, window(true, (h & 2) != 0, z > 0 && (h & 12) == 0));
            if (y == o.y0) add(d, curtain(0x08, h % 3 != 0));
        }
    }
    // The lot's own building is looked up again so that level-0 squares of a park lot, and only
    // those, get fences and trees.
    if (z == 0 && !inBuilding && !buildingOfLot(lotX, lotY, b)) {
        // A park: a low fence (every seventh panel a hedge that blocks sight, every fifth
        // ignored by the step test), and trees that block every step into their square.
        const Park p = parkOfLot(lotX, lotY);
        const bool alongX = x >= p.x0 && x < p.x1;
        const bool alongY = y >= p.y0 && y < p.y1;
        // The south side skips gateX, leaving the gate open.
        if (alongX && (y == p.y0 || (y == p.y1 && x != p.gateX))) {
            add(d, fence(true, x % 7 == 0, x % 5 == 0));
        }
        if (alongY && (x == p.x0 || x == p.x1)) add(d, fence(false, y % 7 == 0, y % 5 == 0));
        // A tree stands strictly inside the fence, off the last fenced row and column, in a park
        // lot, where the hash is divisible by eleven; both a tree square and every neighbour of
        // one get their steps toward each other blocked.
        auto tree = [&](int32_t tx, int32_t ty) {
            const Park q = parkOfLot(floorDiv(tx, LOT), floorDiv(ty, LOT));
            Building unused;
            return tx > q.x0 && tx < q.x1 - 1 && ty > q.y0 && ty < q.y1 - 1 &&
                   !buildingOfLot(floorDiv(tx, LOT), floorDiv(ty, LOT), unused) &&
                   mix3(tx, ty, 1) % 11 == 0;
        };
        const bool here = tree(x, y);
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                if ((dx != 0 || dy != 0) && (here || tree(x + dx, y + dy))) {
                    d.blockMask |= bit(dx, dy, 0);
                }
            }
        }
    }
    return d;
}

SquareDescription Town::describeFlats(int32_t x, int32_t y, int32_t z) const {
    SquareDescription d;
    if (z >= levels_) return d;
    d.exists = true;
    const int32_t cx = floorDiv(x, 10), cy = floorDiv(y, 10);
    const int32_t lx = x - cx * 10, ly = y - cy * 10;
    // A hash per chunk with the top two bits cleared and the low bit set, so the id is positive
    // and never 0.
    d.buildingId = int32_t(mix3(cx, cy, 3) & 0x3FFFFFFFu) | 1;
    // Rooms 1..4 by quadrant plus ten per level: lx = 6, ly = 3, z = 1 gives 10 + 1 + 0 + 1 = 12.
    d.roomId = z * 10 + (lx >= 5 ? 1 : 0) + (ly >= 5 ? 2 : 0) + 1;
    const uint32_t h = mix3(x, y, z + 5);
    if (lx == 5 && (ly == 2 || ly == 7)) add(d, door(false, (h & 1) != 0));
    if (ly == 5 && (lx == 2 || lx == 7)) add(d, door(true, (h & 1) != 0));
    if (lx == 0 && (ly == 2 || ly == 7)) {
        add(d, window(false, (h & 2) != 0, (h & 12) == 0));
        add(d, curtain(0x04, h % 3 != 0));
    }
    if (ly == 0 && (lx == 2 || lx == 7)) {
        add(d, window(true, (h & 2) != 0, (h & 12) == 0));
        add(d, curtain(0x08, h % 3 != 0));
    }
    if (ly == 0 && lx == 4 && z == 0) add(d, door(true, false));
    return d;
}

std::vector<RoomRect> Town::roomsIn(int32_t x0, int32_t y0, int32_t x1, int32_t y1) const {
    std::vector<RoomRect> rooms;
    for (int32_t ly = floorDiv(y0, LOT); ly <= floorDiv(y1 - 1, LOT); ++ly) {
        for (int32_t lx = floorDiv(x0, LOT); lx <= floorDiv(x1 - 1, LOT); ++lx) {
            Building b;
            if (!buildingOfLot(lx, ly, b)) continue;
            // Buildings reaching outside the rectangle are skipped whole, even when some of their
            // rooms lie inside it.
            if (b.x0 < x0 || b.y0 < y0 || b.x0 + b.w > x1 || b.y0 + b.h > y1) continue;
            for (int32_t z = 0; z < b.floors; ++z) {
                // E.g. x0 = 43, w = 13: splitX = 49, so the west rooms are 6 wide and the east
                // room 7.
                const int32_t westW = b.splitX - b.x0, eastW = b.x0 + b.w - b.splitX;
                if (b.splitY != 0) {
                    rooms.push_back({b.id, z * 10 + 1, b.x0, b.y0, z, westW, b.splitY - b.y0});
                    rooms.push_back(
                        {b.id, z * 10 + 2, b.x0, b.splitY, z, westW, b.y0 + b.h - b.splitY});
                } else {
                    rooms.push_back({b.id, z * 10 + 1, b.x0, b.y0, z, westW, b.h});
                }
                rooms.push_back({b.id, z * 10 + 3, b.splitX, b.y0, z, eastW, b.h});
            }
        }
    }
    return rooms;
}

}  // namespace lumetra::bench
