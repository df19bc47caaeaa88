package varrow.iso;

/**
 * A game's own declaration of the class, as games wrote it before the release had a jar: only
 * the natives it calls, and it loads the library itself from java.library.path. The plain files
 * under natives/ in the release must serve it.
 */
public final class LightingJNI {
    private LightingJNI() {}

    static {
        System.loadLibrary("32".equals(System.getProperty("sun.arch.data.model")) ? "lumetra32" : "lumetra64");
    }

    public static native void DoLightingUpdateNew(long time);

    public static native void stateBeginUpdate(int playerIndex, int chunkMinX, int chunkMinY, int widthChunks, int heightChunks);

    public static native void stateEndFrame(float red, float green, float blue, float scalar0, float scalar1,
            float scalar2, float scalar3, boolean resetVisibility, float relightScore);

    public static native void stateEndUpdate();

    public static native int stateUpdateCounter(int playerIndex);

    public static native void destroy();

    public static native void playerSet(float x, float y, float z, float lookX, float lookY, boolean seeAll,
            boolean seeAllSuppressed, boolean spareFlag, boolean slowFade, float nearFactor, float nearDistance,
            float coneThreshold);

    public static native void chunkBeginUpdate(int chunkX, int chunkY);

    public static native void chunkEndUpdate();

    public static native void squareBeginUpdate(int x, int y, int z);

    public static native void squareSet(boolean blendLeft, boolean blendUp, boolean blendRight, boolean blendDown,
            boolean linksUp, int blockMask, int buildingId, int roomId);

    public static native void squareEndUpdate();

    public static native boolean getSquareLighting(int playerIndex, int x, int y, int z, int[] out);

    public static native void addLight(int id, int x, int y, int z, int radius, float r, float g, float b,
            int unused, boolean active);
}
