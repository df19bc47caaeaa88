package varrow.iso.jvmtest;

import varrow.iso.LightingJNI;

/**
 * Small worlds for the JVM tests, described through the same calls a game makes. The world is
 * open floor on level 0; a wall runs along the edge between x = {@code wallX} - 1 and
 * {@code wallX}, described on both sides (each square blocks its steps across the edge,
 * diagonals and level changes included). Chunks whose coordinates satisfy {@link #hasUpperFloor}
 * also carry a 4 x 4 patch of squares on level 1, so the number of levels in use changes as such
 * chunks enter and leave a window.
 */
final class TestWorld {
    static final int NO_WALL = Integer.MIN_VALUE;

    private final int wallX;

    TestWorld(int wallX) {
        this.wallX = wallX;
    }

    static TestWorld open() {
        return new TestWorld(NO_WALL);
    }

    static boolean hasUpperFloor(int chunkX, int chunkY) {
        return Math.floorMod(chunkX + 2 * chunkY, 3) == 0;
    }

    /** Bit of the step toward (dx, dy, dz) in a square's block mask. */
    static int stepBit(int dx, int dy, int dz) {
        return 1 << ((dx + 1) + 3 * (dy + 1) + 9 * (dz + 1));
    }

    /** The block mask of a level-0 square at world x. */
    int blockMask(int x) {
        int mask = 0;
        for (int dz = -1; dz <= 1; dz++) {
            for (int dy = -1; dy <= 1; dy++) {
                if (x == wallX - 1) mask |= stepBit(1, dy, dz);  // wall on the right edge
                if (x == wallX) mask |= stepBit(-1, dy, dz);     // wall on the left edge
            }
        }
        return mask;
    }

    /** Records the whole chunk (cx, cy) into the open update. */
    void describeChunk(int cx, int cy) {
        LightingJNI.chunkBeginUpdate(cx, cy);
        for (int lx = 0; lx < 10; lx++) {
            for (int ly = 0; ly < 10; ly++) {
                int x = cx * 10 + lx;
                boolean wallLeft = x == wallX;
                boolean wallRight = x == wallX - 1;
                LightingJNI.squareBeginUpdate(lx, ly, 0);
                LightingJNI.squareSet(!wallLeft, true, !wallRight, true, false, blockMask(x), -1, -1);
                LightingJNI.squareEndUpdate();
                if (hasUpperFloor(cx, cy) && lx >= 3 && lx < 7 && ly >= 3 && ly < 7) {
                    LightingJNI.squareBeginUpdate(lx, ly, 1);
                    LightingJNI.squareSet(true, true, true, true, false, stepBit(0, 0, -1), 1, 1);
                    LightingJNI.squareEndUpdate();
                }
            }
        }
        LightingJNI.chunkEndUpdate();
    }

    /** Records every chunk of the window whose first chunk is (minX, minY). */
    void describeWindow(int minX, int minY, int widthChunks, int heightChunks) {
        for (int cy = minY; cy < minY + heightChunks; cy++) {
            for (int cx = minX; cx < minX + widthChunks; cx++) {
                describeChunk(cx, cy);
            }
        }
    }

    /** playerSet with a wide view cone, looking toward +x. */
    static void placePlayer(float x, float y, float z) {
        placePlayer(x, y, z, 1f, 0f);
    }

    static void placePlayer(float x, float y, float z, float lookX, float lookY) {
        LightingJNI.playerSet(x, y, z, lookX, lookY, false, false, false, false, 0.5f, 3f, -0.2f);
    }

    /** stateEndFrame with a dim blue frame colour and no relight request. */
    static void endFrame() {
        LightingJNI.stateEndFrame(0.2f, 0.2f, 0.3f, 0.4f, 0f, 1f, 0f, false, 0f);
    }
}
