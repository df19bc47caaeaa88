package varrow.iso.pictures;

import java.util.List;

/**
 * What a picture draws besides the engine's results: the squares that exist, the walls, stairs,
 * doors, windows and curtains between them, the lamps and the players. The demo answers from its
 * town; lumetra-replay from the calls of a recording.
 */
public interface PictureScene {
    /** True when square (x, y, z) exists (was described to the engine). */
    boolean exists(int x, int y, int z);

    /** True when a wall stands on the edge between the neighbouring squares a and b of level z. */
    boolean wallBetween(int ax, int ay, int bx, int by, int z);

    /** True when square (x, y, z) holds stairs up. */
    boolean isStairs(int x, int y, int z);

    /** Doors and windows, each on the left or up edge of its square, in the order they are drawn. */
    List<Opening> openings();

    /** Curtains, in the order they are drawn. */
    List<Curtain> curtains();

    /** Lamps (point lights), in the order they are drawn. */
    List<Lamp> lamps();

    /** Every player with published results, by index, at the pose those results were computed for. */
    List<Player> players();

    /** A door or window on the left edge (x - 1 side) or up edge (y - 1 side) of square (x, y, z). */
    final class Opening {
        public final boolean window;
        public final int x;
        public final int y;
        public final int z;
        public final boolean upEdge;
        public final boolean open;
        public final boolean seeThrough;

        public Opening(boolean window, int x, int y, int z, boolean upEdge, boolean open, boolean seeThrough) {
            this.window = window;
            this.x = x;
            this.y = y;
            this.z = z;
            this.upEdge = upEdge;
            this.open = open;
            this.seeThrough = seeThrough;
        }
    }

    /** A curtain on one edge of a square: 0x04 left, 0x08 up, 0x10 right, 0x20 down. */
    final class Curtain {
        public final int x;
        public final int y;
        public final int z;
        public final int edge;
        public final boolean open;

        public Curtain(int x, int y, int z, int edge, boolean open) {
            this.x = x;
            this.y = y;
            this.z = z;
            this.edge = edge;
            this.open = open;
        }
    }

    /** A point light: its square, its colour (components 0 to 1) and whether it is on. */
    final class Lamp {
        public final int x;
        public final int y;
        public final int z;
        public final float r;
        public final float g;
        public final float b;
        public final boolean on;

        public Lamp(int x, int y, int z, float r, float g, float b, boolean on) {
            this.x = x;
            this.y = y;
            this.z = z;
            this.r = r;
            this.g = g;
            this.b = b;
            this.on = on;
        }
    }

    /** A player's position and look direction, as playerSet took them. */
    final class Player {
        public final int index;
        public final float x;
        public final float y;
        public final float z;
        public final float lookX;
        public final float lookY;

        public Player(int index, float x, float y, float z, float lookX, float lookY) {
            this.index = index;
            this.x = x;
            this.y = y;
            this.z = z;
            this.lookX = lookX;
            this.lookY = lookY;
        }

        /** The level the player stands on. */
        public int level() {
            return (int) z;
        }

        /** "(x,y,level)" of the player's square. */
        public String square() {
            return "(" + (int) x + "," + (int) y + "," + level() + ")";
        }
    }
}
