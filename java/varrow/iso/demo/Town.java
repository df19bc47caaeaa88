package varrow.iso.demo;

import java.util.ArrayList;
import java.util.HashMap;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import varrow.iso.LightingJNI;

/**
 * The sample town, made in code: 100 x 80 squares (10 x 8 chunks) of open ground on level 0, a
 * street running east to west, and three buildings whose rooms are separated by walls, doors
 * (open, closed, glass), doorways and windows, one with a curtain:
 *
 * <pre>
 *   house (building 1)   x 20..33, y 31..40: hall, kitchen, bedroom
 *   inn   (building 2)   x 40..55, y 31..40: taproom, back room with stairs; upstairs two bedrooms
 *   shop  (building 3)   x 60..72, y 50..57: shop front, store room
 *   street               y 41..49, lamps of several colours and radii along both kerbs
 * </pre>
 *
 * A wall stands on every edge between squares of different rooms (or a room and the outdoors)
 * unless an opening is declared on that edge. Walls are given to the engine as block masks on
 * both squares: each blocks its steps across the edge, including the diagonal steps through the
 * ends of that edge and steps that also change level. A room's ceiling blocks the steps up into
 * the square above it and that square's steps down, except over the stairs.
 *
 * <p>The engine tests a step only between two squares that both exist: a line that passes
 * through empty space (no square) enters the next square it meets untested. So everything on
 * level 1 that sight and light must not pass is described: the one-storey buildings have roof
 * squares over them, and the inn's upper floor is wrapped in a ring of outdoor squares (its
 * eaves), so that its walls and windows hold for lines coming through the air.
 */
final class Town {
    static final int WIDTH = 100;
    static final int HEIGHT = 80;
    static final int LEVELS = 2;
    static final int OUTDOORS = -1;

    /** What stands on one edge of a square: its left edge (x - 1 side) or its up edge (y - 1 side). */
    enum Kind { DOOR, WINDOW, DOORWAY }

    static final class Opening {
        final Kind kind;
        final int x;
        final int y;
        final int z;
        final boolean upEdge;
        boolean open;
        final boolean seeThrough;

        Opening(Kind kind, int x, int y, int z, boolean upEdge, boolean open, boolean seeThrough) {
            this.kind = kind;
            this.x = x;
            this.y = y;
            this.z = z;
            this.upEdge = upEdge;
            this.open = open;
            this.seeThrough = seeThrough;
        }
    }

    /** A curtain hanging on one edge of a square: 0x04 left, 0x08 up, 0x10 right, 0x20 down. */
    static final class Curtain {
        final int x;
        final int y;
        final int z;
        final int edge;
        boolean open;

        Curtain(int x, int y, int z, int edge, boolean open) {
            this.x = x;
            this.y = y;
            this.z = z;
            this.edge = edge;
            this.open = open;
        }
    }

    /** A point light the game registers with addLight. */
    static final class Lamp {
        final int id;
        final int x;
        final int y;
        final int z;
        final int radius;
        final float r;
        final float g;
        final float b;
        boolean on;

        Lamp(int id, int x, int y, int z, int radius, float r, float g, float b, boolean on) {
            this.id = id;
            this.x = x;
            this.y = y;
            this.z = z;
            this.radius = radius;
            this.r = r;
            this.g = g;
            this.b = b;
            this.on = on;
        }
    }

    /** A room and the room light that lights its rectangle. */
    static final class Room {
        final int lightId;
        final int building;
        final int room;
        final int x0;
        final int y0;
        final int x1;
        final int y1;
        final int z;
        boolean lightOn;

        Room(int lightId, int building, int room, int x0, int y0, int x1, int y1, int z) {
            this.lightId = lightId;
            this.building = building;
            this.room = room;
            this.x0 = x0;
            this.y0 = y0;
            this.x1 = x1;
            this.y1 = y1;
            this.z = z;
        }
    }

    private final boolean[] exists = new boolean[WIDTH * HEIGHT * LEVELS];
    private final int[] building = new int[WIDTH * HEIGHT * LEVELS];
    private final int[] room = new int[WIDTH * HEIGHT * LEVELS];
    private final boolean[] stairs = new boolean[WIDTH * HEIGHT * LEVELS];
    private final Map<Long, Opening> openings = new HashMap<>();
    final List<Curtain> curtains = new ArrayList<>();
    final List<Lamp> lamps = new ArrayList<>();
    final Map<Integer, Room> rooms = new LinkedHashMap<>();

    private static int index(int x, int y, int z) {
        return (z * HEIGHT + y) * WIDTH + x;
    }

    private static long edgeKey(int x, int y, int z, boolean upEdge) {
        return ((long) index(x, y, z) << 1) | (upEdge ? 1 : 0);
    }

    /** The town of the demo. */
    static Town build() {
        Town t = new Town();
        for (int y = 0; y < HEIGHT; y++) {
            for (int x = 0; x < WIDTH; x++) t.ground(x, y, 0);
        }
        // The house: a hall and two rooms behind it.
        t.room(101, 1, 1, 20, 31, 26, 40, 0);  // hall
        t.room(102, 1, 2, 27, 31, 33, 35, 0);  // kitchen
        t.room(103, 1, 3, 27, 36, 33, 40, 0);  // bedroom
        t.door(23, 41, 0, true, false, false);  // front door, closed until the script opens it
        t.window(21, 41, 0, true);              // hall, street side
        t.window(20, 35, 0, false);             // hall, west wall
        t.door(27, 33, 0, false, false, false); // hall - kitchen, closed
        t.door(27, 38, 0, false, true, false);  // hall - bedroom, open
        t.door(30, 36, 0, true, false, true);   // kitchen - bedroom, closed glass door
        t.window(30, 31, 0, true);              // kitchen, north wall
        t.window(34, 33, 0, false);             // kitchen, east wall
        t.window(31, 41, 0, true);              // bedroom, street side ...
        t.curtains.add(new Curtain(31, 40, 0, 0x20, false)); // ... behind a drawn curtain

        // The inn: two storeys joined by stairs in the back room.
        t.room(201, 2, 1, 40, 31, 49, 40, 0);   // taproom
        t.room(202, 2, 2, 50, 31, 55, 40, 0);   // back room
        t.room(203, 2, 3, 40, 31, 47, 40, 1);   // upstairs, west bedroom
        t.room(204, 2, 4, 48, 31, 55, 40, 1);   // upstairs, east bedroom and landing
        t.outdoors(39, 30, 56, 41, 1);          // the eaves ring around the upper floor
        for (int y = 33; y <= 35; y++) t.stairs[index(54, y, 0)] = true;
        t.door(45, 41, 0, true, false, true);   // glass front door, opens when someone comes near
        t.window(42, 41, 0, true);
        t.window(47, 41, 0, true);
        t.window(52, 41, 0, true);
        t.door(50, 36, 0, false, true, false);  // taproom - back room, open
        t.doorway(50, 32, 0, false);            // taproom - back room, no door
        t.window(56, 37, 0, false);             // back room, east wall
        t.door(48, 36, 1, false, true, false);  // between the bedrooms, open
        t.window(43, 31, 1, true);              // upstairs, north wall
        t.window(51, 31, 1, true);
        t.window(40, 35, 1, false);             // upstairs, west wall
        t.window(44, 41, 1, true);              // upstairs, street side
        t.window(52, 41, 1, true);
        t.outdoors(20, 31, 33, 40, 1);          // the house's roof

        // The shop across the street.
        t.room(301, 3, 1, 60, 50, 67, 57, 0);   // shop front
        t.room(302, 3, 2, 68, 50, 72, 57, 0);   // store room
        t.door(63, 50, 0, true, true, true);    // open glass door
        t.window(61, 50, 0, true);
        t.window(66, 50, 0, true);
        t.door(68, 54, 0, false, false, false); // shop - store, closed
        t.window(70, 50, 0, true);              // store, street side, with an open curtain
        t.curtains.add(new Curtain(70, 50, 0, 0x08, true));
        t.outdoors(60, 50, 72, 57, 1);          // the shop's roof
        t.rooms.get(201).lightOn = true;        // the inn and the shop are lit all day
        t.rooms.get(301).lightOn = true;

        // Street lamps along both kerbs (two above radius 10), and the taproom's hearth.
        t.lamps.add(new Lamp(1, 14, 43, 0, 7, 1.0f, 0.7f, 0.35f, false));
        t.lamps.add(new Lamp(2, 29, 48, 0, 12, 0.55f, 0.7f, 1.0f, false));
        t.lamps.add(new Lamp(3, 38, 43, 0, 6, 1.0f, 0.2f, 0.15f, false));
        t.lamps.add(new Lamp(4, 49, 48, 0, 14, 0.3f, 0.95f, 0.4f, false));
        t.lamps.add(new Lamp(5, 58, 43, 0, 9, 0.75f, 0.35f, 1.0f, false));
        t.lamps.add(new Lamp(6, 75, 47, 0, 11, 1.0f, 0.55f, 0.1f, false));
        t.lamps.add(new Lamp(7, 41, 32, 0, 5, 1.0f, 0.45f, 0.1f, true));
        return t;
    }

    private void ground(int x, int y, int z) {
        int i = index(x, y, z);
        exists[i] = true;
        building[i] = OUTDOORS;
        room[i] = OUTDOORS;
    }

    /** Outdoor squares (roofs, eaves) on level z over [x0, x1] x [y0, y1], leaving rooms alone. */
    private void outdoors(int x0, int y0, int x1, int y1, int z) {
        for (int y = y0; y <= y1; y++) {
            for (int x = x0; x <= x1; x++) {
                if (!exists(x, y, z)) ground(x, y, z);
            }
        }
    }

    private void room(int lightId, int buildingId, int roomId, int x0, int y0, int x1, int y1, int z) {
        for (int y = y0; y <= y1; y++) {
            for (int x = x0; x <= x1; x++) {
                int i = index(x, y, z);
                exists[i] = true;
                building[i] = buildingId;
                room[i] = roomId;
            }
        }
        rooms.put(lightId, new Room(lightId, buildingId, roomId, x0, y0, x1, y1, z));
    }

    private void door(int x, int y, int z, boolean upEdge, boolean open, boolean seeThrough) {
        openings.put(edgeKey(x, y, z, upEdge), new Opening(Kind.DOOR, x, y, z, upEdge, open, seeThrough));
    }

    private void window(int x, int y, int z, boolean upEdge) {
        openings.put(edgeKey(x, y, z, upEdge), new Opening(Kind.WINDOW, x, y, z, upEdge, false, true));
    }

    private void doorway(int x, int y, int z, boolean upEdge) {
        openings.put(edgeKey(x, y, z, upEdge), new Opening(Kind.DOORWAY, x, y, z, upEdge, true, true));
    }

    Iterable<Opening> openings() {
        return openings.values();
    }

    /** The door whose edge is the left (or up) edge of square (x, y, z). */
    Opening doorAt(int x, int y, int z, boolean upEdge) {
        return openings.get(edgeKey(x, y, z, upEdge));
    }

    boolean exists(int x, int y, int z) {
        return x >= 0 && y >= 0 && z >= 0 && x < WIDTH && y < HEIGHT && z < LEVELS && exists[index(x, y, z)];
    }

    boolean isStairs(int x, int y, int z) {
        return exists(x, y, z) && stairs[index(x, y, z)];
    }

    boolean isRoom(int x, int y, int z) {
        return exists(x, y, z) && room[index(x, y, z)] != OUTDOORS;
    }

    /** Highest level with a square in the chunk rectangle [cx0, cx1) x [cy0, cy1), plus one. */
    int levelsInUse(int cx0, int cy0, int cx1, int cy1) {
        for (int z = LEVELS - 1; z > 0; z--) {
            for (int y = Math.max(0, cy0 * 10); y < Math.min(HEIGHT, cy1 * 10); y++) {
                for (int x = Math.max(0, cx0 * 10); x < Math.min(WIDTH, cx1 * 10); x++) {
                    if (exists[index(x, y, z)]) return z + 1;
                }
            }
        }
        return 1;
    }

    /** True when a wall stands on the edge between the neighbouring squares a and b (level z). */
    boolean wallBetween(int ax, int ay, int bx, int by, int z) {
        boolean aIn = exists(ax, ay, z);
        boolean bIn = exists(bx, by, z);
        if (!aIn && !bIn) return false;
        if (aIn && bIn) {
            int a = index(ax, ay, z);
            int b = index(bx, by, z);
            if (building[a] == building[b] && room[a] == room[b]) return false;
        } else if (room[index(aIn ? ax : bx, aIn ? ay : by, z)] == OUTDOORS) {
            return false;  // the edge of the open ground
        }
        boolean upEdge = ax == bx;
        Opening o = doorAt(Math.max(ax, bx), Math.max(ay, by), z, upEdge);
        return o == null;
    }

    /** True when the step from (x, y) to (x + dx, y + dy) crosses a wall: for a diagonal step,
     * a wall on any of the four edges that meet at the corner it passes. */
    private boolean crossesWall(int x, int y, int z, int dx, int dy) {
        if (dy == 0) return wallBetween(x, y, x + dx, y, z);
        if (dx == 0) return wallBetween(x, y, x, y + dy, z);
        return wallBetween(x, y, x + dx, y, z) || wallBetween(x, y, x, y + dy, z)
                || wallBetween(x + dx, y, x + dx, y + dy, z) || wallBetween(x, y + dy, x + dx, y + dy, z);
    }

    /** Bit of the step toward (dx, dy, dz) in a square's block mask. */
    static int stepBit(int dx, int dy, int dz) {
        return 1 << ((dx + 1) + 3 * (dy + 1) + 9 * (dz + 1));
    }

    /** The block mask of square (x, y, z): walls around it, its ceiling and its floor. */
    int blockMask(int x, int y, int z) {
        boolean ceiling = exists(x, y, z + 1) && isRoom(x, y, z) && !isStairs(x, y, z);
        boolean floor = z > 0 && exists(x, y, z - 1) && (isRoom(x, y, z - 1) || isRoom(x, y, z))
                && !isStairs(x, y, z - 1);
        int mask = 0;
        for (int dz = -1; dz <= 1; dz++) {
            for (int dy = -1; dy <= 1; dy++) {
                for (int dx = -1; dx <= 1; dx++) {
                    boolean blocked = (dx != 0 || dy != 0) && crossesWall(x, y, z, dx, dy);
                    if (dz == 1 && ceiling || dz == -1 && floor) blocked = true;
                    if (blocked) mask |= stepBit(dx, dy, dz);
                }
            }
        }
        return mask & ~stepBit(0, 0, 0);
    }

    /**
     * Describes chunk (cx, cy) to the engine: opens it, gives every square its flags, walls, room
     * and edge objects, and closes it. Called inside an open update (stateBeginUpdate ...
     * stateEndUpdate), whenever the chunk enters the player's window or changes.
     */
    void describeChunk(int cx, int cy) {
        LightingJNI.chunkBeginUpdate(cx, cy);
        for (int z = 0; z < LEVELS; z++) {
            for (int ly = 0; ly < 10; ly++) {
                for (int lx = 0; lx < 10; lx++) {
                    int x = cx * 10 + lx;
                    int y = cy * 10 + ly;
                    if (!exists(x, y, z)) continue;  // a new chunk starts with every square empty
                    int i = index(x, y, z);
                    LightingJNI.squareBeginUpdate(lx, ly, z);
                    LightingJNI.squareSet(
                            !wallBetween(x, y, x - 1, y, z), !wallBetween(x, y, x, y - 1, z),
                            !wallBetween(x, y, x + 1, y, z), !wallBetween(x, y, x, y + 1, z),
                            stairs[i], blockMask(x, y, z), building[i], room[i]);
                    addEdgeObjects(x, y, z);
                    LightingJNI.squareEndUpdate();
                }
            }
        }
        LightingJNI.chunkEndUpdate();
    }

    /** Doors, windows and curtains on the left and up edges of square (x, y, z). */
    private void addEdgeObjects(int x, int y, int z) {
        for (boolean upEdge : new boolean[] {false, true}) {
            Opening o = doorAt(x, y, z, upEdge);
            if (o == null) continue;
            if (o.kind == Kind.DOOR) LightingJNI.squareAddDoor(upEdge, o.open, o.seeThrough);
            if (o.kind == Kind.WINDOW) LightingJNI.squareAddWindow(upEdge, false, false);
        }
        for (Curtain c : curtains) {
            if (c.x == x && c.y == y && c.z == z) LightingJNI.squareAddCurtain(c.edge, c.open);
        }
    }

    /** Registers the lamps and one room light per room with the engine. */
    void registerLights() {
        for (Lamp l : lamps) LightingJNI.addLight(l.id, l.x, l.y, l.z, l.radius, l.r, l.g, l.b, 0, l.on);
        for (Room r : rooms.values()) {
            LightingJNI.addRoomLight(r.lightId, r.building, r.room, r.x0, r.y0, r.z,
                    r.x1 - r.x0 + 1, r.y1 - r.y0 + 1, r.lightOn);
        }
    }
}
