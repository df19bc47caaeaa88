package varrow.iso.replay;

import java.util.ArrayList;
import java.util.HashMap;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import varrow.iso.pictures.PictureScene;
import varrow.iso.replay.Recording.Call;

/**
 * The world as the replayed calls described it, for the pictures: the squares of every chunk
 * described (the latest description of a chunk wins, whichever player it went to), the lamps the
 * light registry holds, and for each player the pose and window of its published results.
 */
final class ReplayScene implements PictureScene {
    /** A described square: its blend flags (no wall toward left, up, right, down), stairs, objects. */
    private static final class Square {
        final boolean[] blend = new boolean[4];
        boolean stairs;
        final List<Opening> openings = new ArrayList<>();
        final List<Curtain> curtains = new ArrayList<>();
    }

    /** A lamp: a point light added with addLight. */
    private static final class Light {
        int x;
        int y;
        int z;
        float r;
        float g;
        float b;
        boolean on;
    }

    /** Where a player's window and pose stand: as recorded, as handed over, as published. */
    private static final class PlayerTrack {
        int width;
        int height;
        int originX;   // chunks, after every window move handed over so far
        int originY;
        /** Window moves since the hand-over: {dx, dy} for a scroll, {x, y, 0} for a teleport. */
        final List<int[]> moves = new ArrayList<>();
        float[] pose;  // the last playerSet
        float[] handedPose;
        int handedX;
        int handedY;
        float[] publishedPose;
        int publishedX;
        int publishedY;
    }

    /** The described squares of each level, by (x, y). */
    private final List<Map<Long, Square>> levels = new ArrayList<>();
    private final Map<Integer, Light> lights = new LinkedHashMap<>();
    private final PlayerTrack[] players = new PlayerTrack[4];
    private int open = -1;        // the player whose update is open
    private boolean chunkOpen;
    private int chunkX;
    private int chunkY;
    private Square square;        // the square being described
    private int squareX;
    private int squareY;
    private int squareZ;
    private float daylight = 1f;

    ReplayScene() {
        for (int z = 0; z < 8; z++) levels.add(new HashMap<Long, Square>());
    }

    private static long key(int x, int y) {
        return (long) x << 32 | (y & 0xFFFFFFFFL);
    }

    private Square squareAt(int x, int y, int z) {
        return z < 0 || z > 7 ? null : levels.get(z).get(key(x, y));
    }

    /** Follows a main-thread call the replay made; `threw` says whether it threw there. */
    void follow(Call c, boolean threw) {
        if (threw) return;
        int[] a = c.args;
        switch (c.method) {
            case Recording.STATE_BEGIN_UPDATE:
                begin(a[0], a[1], a[2], a[3], a[4]);
                break;
            case Recording.STATE_END_UPDATE:
                open = -1;
                chunkOpen = false;
                square = null;
                break;
            case Recording.STATE_END_FRAME:
                daylight = c.floatArg(3);
                break;
            case Recording.PLAYER_SET:
                if (open >= 0) players[open].pose = new float[] {c.floatArg(0), c.floatArg(1), c.floatArg(2), c.floatArg(3), c.floatArg(4)};
                break;
            case Recording.SCROLL_LEFT:
            case Recording.SCROLL_RIGHT:
            case Recording.SCROLL_UP:
            case Recording.SCROLL_DOWN:
                scroll(c.method, a[0]);
                break;
            case Recording.TELEPORT:
                teleport(a[0], a[1], a[2]);
                break;
            case Recording.CHUNK_BEGIN_UPDATE:
                chunkX = a[0];
                chunkY = a[1];
                chunkOpen = true;
                // A chunk described again starts empty.
                for (Map<Long, Square> level : levels) {
                    for (int y = 0; y < 10; y++) {
                        for (int x = 0; x < 10; x++) level.remove(key(chunkX * 10 + x, chunkY * 10 + y));
                    }
                }
                break;
            case Recording.CHUNK_END_UPDATE:
                chunkOpen = false;
                square = null;
                break;
            case Recording.SQUARE_BEGIN_UPDATE:
                if (!chunkOpen) break;
                square = new Square();
                squareX = chunkX * 10 + a[0];
                squareY = chunkY * 10 + a[1];
                squareZ = a[2];
                levels.get(squareZ).put(key(squareX, squareY), square);
                break;
            case Recording.SQUARE_SET:
                if (square == null) break;
                for (int k = 0; k < 4; k++) square.blend[k] = a[k] != 0;
                square.stairs = a[4] != 0;
                break;
            case Recording.SQUARE_ADD_DOOR:
                if (square != null) {
                    square.openings.add(new Opening(false, squareX, squareY, squareZ, a[0] != 0, a[1] != 0, a[2] != 0));
                }
                break;
            case Recording.SQUARE_ADD_WINDOW:
                if (square != null) {
                    square.openings.add(new Opening(true, squareX, squareY, squareZ, a[0] != 0, a[1] != 0, a[2] == 0));
                }
                break;
            case Recording.SQUARE_ADD_THUMPABLE:
                if (square != null) {
                    square.openings.add(new Opening(false, squareX, squareY, squareZ, a[0] != 0, a[1] != 0, a[2] == 0));
                }
                break;
            case Recording.SQUARE_ADD_CURTAIN:
                if (square != null) square.curtains.add(new Curtain(squareX, squareY, squareZ, a[0], a[1] != 0));
                break;
            case Recording.SQUARE_END_UPDATE:
                square = null;
                break;
            case Recording.SQUARE_SET_NULL:
                if (chunkOpen) levels.get(a[2]).remove(key(chunkX * 10 + a[0], chunkY * 10 + a[1]));
                break;
            case Recording.ADD_LIGHT: {
                Light l = new Light();
                l.x = a[1];
                l.y = a[2];
                l.z = a[3];
                l.r = c.floatArg(5);
                l.g = c.floatArg(6);
                l.b = c.floatArg(7);
                l.on = a[9] != 0;
                lights.put(a[0], l);
                break;
            }
            case Recording.REMOVE_LIGHT:
                lights.remove(a[0]);
                break;
            case Recording.SET_LIGHT_ACTIVE:
                if (lights.containsKey(a[0])) lights.get(a[0]).on = a[1] != 0;
                break;
            case Recording.SET_LIGHT_COLOR:
                if (lights.containsKey(a[0])) {
                    Light l = lights.get(a[0]);
                    l.r = c.floatArg(1);
                    l.g = c.floatArg(2);
                    l.b = c.floatArg(3);
                }
                break;
            case Recording.DESTROY:
                for (Map<Long, Square> level : levels) level.clear();
                lights.clear();
                for (int k = 0; k < 4; k++) players[k] = null;
                open = -1;
                chunkOpen = false;
                square = null;
                break;
            default:
                break;
        }
    }

    private void begin(int index, int minX, int minY, int width, int height) {
        if (index < 0 || index > 3) return;
        PlayerTrack t = players[index];
        if (t == null || t.width != width || t.height != height) {
            t = new PlayerTrack();
            t.width = width;
            t.height = height;
            t.originX = minX;
            t.originY = minY;
            players[index] = t;
        }
        open = index;
    }

    private void scroll(int method, int index) {
        if (index < 0 || index > 3 || players[index] == null) return;
        int dx = method == Recording.SCROLL_LEFT ? -1 : method == Recording.SCROLL_RIGHT ? 1 : 0;
        int dy = method == Recording.SCROLL_UP ? -1 : method == Recording.SCROLL_DOWN ? 1 : 0;
        players[index].moves.add(new int[] {dx, dy});
    }

    /** A teleport is merged into the first one recorded since the hand-over, which keeps its place. */
    private void teleport(int index, int x, int y) {
        if (index < 0 || index > 3 || players[index] == null) return;
        for (int[] m : players[index].moves) {
            if (m.length == 3) {
                m[0] = x;
                m[1] = y;
                return;
            }
        }
        players[index].moves.add(new int[] {x, y, 0});
    }

    /** A stateEndUpdate of player `index` started its state or published: the hand-over. */
    void handedOver(int index, boolean published) {
        PlayerTrack t = players[index];
        if (t == null) return;
        if (published) {
            t.publishedPose = t.handedPose;
            t.publishedX = t.handedX;
            t.publishedY = t.handedY;
        }
        for (int[] m : t.moves) {
            if (m.length == 3) {
                t.originX = m[0];
                t.originY = m[1];
            } else {
                t.originX += m[0];
                t.originY += m[1];
            }
        }
        t.moves.clear();
        t.handedPose = t.pose;
        t.handedX = t.originX;
        t.handedY = t.originY;
    }

    /** The daylight scalar of the last stateEndFrame (the demo passes its daylight there). */
    float daylight() {
        return daylight;
    }

    /** The published pose of a player, or null when it has published nothing yet. */
    Player published(int index) {
        PlayerTrack t = players[index];
        if (t == null || t.publishedPose == null) return null;
        float[] p = t.publishedPose;
        return new Player(index, p[0], p[1], p[2], p[3], p[4]);
    }

    /** First square of the published window (x, y), its size in squares (w, h). */
    int[] publishedWindow(int index) {
        PlayerTrack t = players[index];
        return new int[] {t.publishedX * 10, t.publishedY * 10, t.width * 10, t.height * 10};
    }

    /** Highest level with a square in the published window of a player, plus one (at least 1). */
    int levelsInUse(int index) {
        int[] w = publishedWindow(index);
        for (int z = 7; z > 0; z--) {
            for (int y = w[1]; y < w[1] + w[3]; y++) {
                for (int x = w[0]; x < w[0] + w[2]; x++) {
                    if (squareAt(x, y, z) != null) return z + 1;
                }
            }
        }
        return 1;
    }

    @Override
    public boolean exists(int x, int y, int z) {
        return squareAt(x, y, z) != null;
    }

    /** The direction from a to its neighbour b: 0 left, 1 up, 2 right, 3 down. */
    private static int direction(int ax, int ay, int bx, int by) {
        if (bx < ax) return 0;
        if (by < ay) return 1;
        if (bx > ax) return 2;
        return 3;
    }

    /** A wall stands on an edge when a square beside it says so: squareSet's blend flags. */
    @Override
    public boolean wallBetween(int ax, int ay, int bx, int by, int z) {
        Square a = squareAt(ax, ay, z);
        if (a != null) return !a.blend[direction(ax, ay, bx, by)];
        Square b = squareAt(bx, by, z);
        if (b != null) return !b.blend[direction(bx, by, ax, ay)];
        return false;
    }

    @Override
    public boolean isStairs(int x, int y, int z) {
        Square s = squareAt(x, y, z);
        return s != null && s.stairs;
    }

    @Override
    public List<Opening> openings() {
        List<Opening> result = new ArrayList<>();
        for (Map<Long, Square> level : levels) {
            for (Square s : level.values()) result.addAll(s.openings);
        }
        return result;
    }

    @Override
    public List<Curtain> curtains() {
        List<Curtain> result = new ArrayList<>();
        for (Map<Long, Square> level : levels) {
            for (Square s : level.values()) result.addAll(s.curtains);
        }
        return result;
    }

    @Override
    public List<Lamp> lamps() {
        List<Lamp> result = new ArrayList<>();
        for (Light l : lights.values()) result.add(new Lamp(l.x, l.y, l.z, l.r, l.g, l.b, l.on));
        return result;
    }

    @Override
    public List<Player> players() {
        List<Player> result = new ArrayList<>();
        for (int k = 0; k < 4; k++) {
            Player p = published(k);
            if (p != null) result.add(p);
        }
        return result;
    }
}
