package varrow.iso;

/**
 * The Java face of the lumetra lighting and visibility engine.
 *
 * <p>Every call into the native library goes through one of these 43 static methods. The main
 * thread records world changes between {@link #stateBeginUpdate} and {@link #stateEndUpdate} and
 * reads published results through the {@code get*} queries; a separate lighting thread calls
 * {@link #DoLightingUpdateNew} in a loop. The library takes no locks and creates no threads.
 *
 * <p>Loading this class loads {@code lumetra64} on a 64-bit JVM and {@code lumetra32} on a 32-bit
 * one, from {@code java.library.path}. Setting the system property {@code lumetra.library} to an
 * absolute file name loads that file instead.
 */
public final class LightingJNI {
    private LightingJNI() {}

    static {
        load();
    }

    /** Loads the native library that matches the JVM's data model. */
    static void load() {
        String explicit = System.getProperty("lumetra.library");
        if (explicit != null && !explicit.isEmpty()) {
            System.load(explicit);
            return;
        }
        System.loadLibrary(libraryName());
    }

    /** "lumetra32" on a 32-bit JVM, "lumetra64" otherwise. */
    public static String libraryName() {
        String model = System.getProperty("sun.arch.data.model", "");
        if (model.isEmpty()) {
            model = System.getProperty("com.ibm.vm.bitmode", "64");
        }
        return "32".equals(model) ? "lumetra32" : "lumetra64";
    }

    // Update cycle (lighting thread: DoLightingUpdateNew only; everything else: main thread).
    public static native void DoLightingUpdateNew(long time);

    public static native boolean WaitingForMain();

    public static native void stateBeginUpdate(
            int playerIndex, int chunkMinX, int chunkMinY, int widthChunks, int heightChunks);

    public static native void stateEndFrame(
            float red,
            float green,
            float blue,
            float scalar0,
            float scalar1,
            float scalar2,
            float scalar3,
            boolean resetVisibility,
            float relightScore);

    public static native void stateEndUpdate();

    public static native int stateUpdateCounter(int playerIndex);

    public static native void configure(float rate);

    public static native void destroy();

    // Window movement and the player.
    public static native void scrollLeft(int playerIndex);

    public static native void scrollRight(int playerIndex);

    public static native void scrollUp(int playerIndex);

    public static native void scrollDown(int playerIndex);

    public static native void teleport(int playerIndex, int chunkX, int chunkY);

    public static native void playerSet(
            float x,
            float y,
            float z,
            float lookX,
            float lookY,
            boolean seeAll,
            boolean seeAllSuppressed,
            boolean spareFlag,
            boolean slowFade,
            float nearFactor,
            float nearDistance,
            float coneThreshold);

    // Chunks and squares of the current state.
    public static native void chunkBeginUpdate(int chunkX, int chunkY);

    public static native void chunkEndUpdate();

    public static native boolean chunkLightingDone(int chunkX, int chunkY);

    public static native void squareBeginUpdate(int x, int y, int z);

    public static native void squareSet(
            boolean blendLeft,
            boolean blendUp,
            boolean blendRight,
            boolean blendDown,
            boolean linksUp,
            int blockMask,
            int buildingId,
            int roomId);

    public static native void squareAddCurtain(int edges, boolean open);

    public static native void squareAddDoor(boolean upEdge, boolean open, boolean seeThrough);

    public static native void squareAddThumpable(
            boolean upEdge, boolean open, boolean blocksSight, boolean ignored);

    public static native void squareAddWindow(boolean upEdge, boolean open, boolean blocksSight);

    public static native void squareEndUpdate();

    public static native void squareSetNull(int x, int y, int z);

    // Published results.
    public static native boolean getSeen(int playerIndex, int x, int y, int z);

    public static native boolean getCanSee(int playerIndex, int x, int y, int z);

    public static native boolean getCouldSee(int playerIndex, int x, int y, int z);

    public static native float getDarkMulti(int playerIndex, int x, int y, int z);

    public static native float getTargetDarkMulti(int playerIndex, int x, int y, int z);

    public static native float getLightInfo(int playerIndex, int x, int y, int z, int channel);

    public static native int getVertLight(int playerIndex, int x, int y, int z, int corner);

    public static native boolean getSquareLighting(
            int playerIndex, int x, int y, int z, int[] out);

    // Light sources (any time, main thread).
    public static native void addLight(
            int id,
            int x,
            int y,
            int z,
            int radius,
            float r,
            float g,
            float b,
            int unused,
            boolean active);

    public static native void removeLight(int id);

    public static native void setLightActive(int id, boolean active);

    public static native void setLightColor(int id, float r, float g, float b);

    public static native void addRoomLight(
            int id,
            int buildingId,
            int roomId,
            int x,
            int y,
            int z,
            int width,
            int height,
            boolean active);

    public static native void removeRoomLight(int id);

    public static native void setRoomLightActive(int id, boolean active);

    public static native void addTempLight(
            int id, int x, int y, int z, int radius, float r, float g, float b, int life);

    public static native void updateTorch(
            int id,
            float x,
            float y,
            float z,
            float dirX,
            float dirY,
            float range,
            float strength,
            boolean cone,
            float coneDot,
            int focus);

    public static native void removeTorch(int id);
}
