package varrow.iso;

/**
 * The Java face of the lumetra lighting and visibility engine: 43 static native methods, the
 * whole interface of the native library.
 *
 * <h2>Threads</h2>
 *
 * <p>Two threads of the game call this class, and only these two:
 *
 * <ul>
 *   <li>the <b>lighting thread</b> calls {@link #DoLightingUpdateNew} and nothing else;
 *   <li>the <b>main thread</b> calls every other method.
 * </ul>
 *
 * <p>The library takes no locks, creates no threads and never waits. Its state is process-wide
 * (one library per JVM): four player slots (player indexes 0 to 3), the light sources, and the
 * one update that may be open. {@link #WaitingForMain} and the query methods may be called at
 * any time on the main thread; the other main-thread methods follow the update cycle.
 *
 * <h2>The update cycle</h2>
 *
 * <p>Once per frame and player the main thread records one update: {@link #stateBeginUpdate},
 * then any of the window calls ({@link #scrollLeft}, {@link #teleport}, ...), the chunk and
 * square descriptions ({@link #chunkBeginUpdate} ... {@link #chunkEndUpdate}), {@link #playerSet}
 * and {@link #stateEndFrame}, and finally {@link #stateEndUpdate}. Nothing recorded changes what
 * the lighting thread computes with until a hand-over: the {@code stateEndUpdate} that finds the
 * player's last lighting pass finished publishes its results to the queries and hands everything
 * recorded since to the lighting thread, whose next {@code DoLightingUpdateNew} applies it and
 * lights the player again. A player's first update that contains {@code playerSet} starts it.
 * The light-source methods ({@link #addLight}, {@link #updateTorch}, ...) may be called at any
 * time on the main thread, inside or outside an update; each player state receives the changes
 * at its next hand-over. The package description shows the whole cycle in code.
 *
 * <p>Calling {@link #destroy} while the lighting thread may be inside {@link
 * #DoLightingUpdateNew} is the caller's error: the library does not guard against it, and it
 * may crash the JVM. Stop the lighting thread first. Everything else may happen while the
 * lighting thread runs, including a new window size for a player it is lighting at that
 * moment (see {@link #stateBeginUpdate}).
 *
 * <h2>Units</h2>
 *
 * <p>The world is made of squares at integer coordinates (x grows to the right, y downwards,
 * "up" is toward smaller y), on levels 0 to 7. A chunk is 10 &times; 10 squares on all 8
 * levels; chunk (cx, cy) holds the squares x = 10&middot;cx to 10&middot;cx + 9 and likewise
 * in y. Each player sees the world through a window of whole chunks. Colour components are
 * floats from 0 (none) to 1 (full); a packed colour is an {@code int} with red in bits 0 to 7,
 * green in 8 to 15 and blue in 16 to 23. Times are nanoseconds.
 *
 * <h2>Failures</h2>
 *
 * <p>A call out of order, a bad player index, an unknown or taken light id, square coordinates
 * outside a chunk or a too small array throws {@link IllegalArgumentException} or {@link
 * IllegalStateException} with one of the fixed messages listed on each method, and changes
 * nothing. Coordinates outside a player's window are not errors: the queries answer false or
 * 0. No value a caller passes can crash the library or stall the lighting thread: NaN and
 * infinite positions mean "no player square", every float-to-integer conversion saturates,
 * colours clamp, and lights far outside a window are clipped to what can reach it. No C++
 * exception reaches the JVM: when the library runs out of memory the call throws {@link
 * OutOfMemoryError} "lumetra: out of memory" and changes nothing, so the game may make the same
 * call again once it has freed memory, and every result from then on is what it would have
 * been without the failure. Memory is taken on the main thread: a hand-over reserves all that
 * the lighting thread's next update of that player needs, so {@code DoLightingUpdateNew} does
 * not run out of memory.
 *
 * <h2>Loading</h2>
 *
 * <p>Loading this class loads the native library, trying in this order:
 *
 * <ol>
 *   <li>the file named by the system property {@code lumetra.library}, when it is set (then
 *       nothing else is tried);
 *   <li>{@code lumetra64} on a 64-bit JVM, {@code lumetra32} on a 32-bit one, from {@code
 *       java.library.path} (liblumetra64.so, lumetra64.dll, ...);
 *   <li>the library for this system inside the jar ({@code natives/linux-x86_64/}, {@code
 *       natives/windows-x86/}, ...), extracted once per release to the user's cache folder
 *       ({@code %LOCALAPPDATA%\lumetra} on Windows, {@code $XDG_CACHE_HOME/lumetra} or {@code
 *       ~/.cache/lumetra} on Linux; under {@code java.io.tmpdir} when that cannot be written),
 *       checked by its SHA-256 and reused by later starts.
 * </ol>
 *
 * <p>When all of them fail, the class fails to initialise with an {@link UnsatisfiedLinkError}
 * that lists every attempt. A game that declares its own {@code varrow.iso.LightingJNI} with the
 * same native methods and calls {@code System.loadLibrary} itself works with the plain library
 * files of the release.
 */
public final class LightingJNI {
    private LightingJNI() {}

    /** The release of this class and of the native libraries it ships with, for example "1.2.0". */
    public static final String VERSION = Version.NUMBER;

    static {
        NativeLoader.loadForLightingJNI();
    }

    /**
     * The name of the native library this JVM needs.
     *
     * @return "lumetra32" on a 32-bit JVM, "lumetra64" otherwise
     */
    public static String libraryName() {
        return NativeLoader.libraryName(System::getProperty);
    }

    // --- Update cycle ---------------------------------------------------------------------------

    /**
     * Lights every player that is due: for each player slot 0 to 3 in order whose state has
     * started and whose last results have been published, applies what the main thread handed
     * over (window moves, chunks, the player, the frame values, light changes) and runs a
     * lighting pass, after which the player's results wait for the main thread ({@link
     * #WaitingForMain} turns true). A player whose results are still waiting is skipped.
     *
     * <p><b>Thread:</b> the lighting thread, in a loop; never on two threads at once (a game
     * without a lighting thread may call it on the main thread between updates). With nothing
     * due it returns at once, so a loop should pause briefly when a call was quick.
     *
     * <p>The darkness of each square fades toward its target by the time elapsed since the
     * player's previous pass ({@link #configure}); the first pass of a new state takes the
     * targets at once. Pass a monotonic clock: a time before the previous one counts as a very
     * long step.
     *
     * @param time the current time in nanoseconds, normally {@link System#nanoTime()}
     * @throws OutOfMemoryError "lumetra: out of memory" when a player's update could not have
     *     the memory it needs (the hand-over reserves it, so this is not expected); that player
     *     is left exactly as it was and updated by a later call, and the others are lit
     */
    public static native void DoLightingUpdateNew(long time);

    /**
     * Tells whether some player's lighting pass has finished and its results wait for the
     * player's next {@link #stateEndUpdate}, which publishes them. It only reads two flags and
     * never throws.
     *
     * <p><b>Thread:</b> main thread, any time (outside or inside an update).
     *
     * @return true when at least one player's results are waiting; false when none are, and
     *     after {@link #destroy}
     */
    public static native boolean WaitingForMain();

    /**
     * Opens the update of one player for this frame, creating the player's state on first use.
     * Every recording call until {@link #stateEndUpdate} goes to this player.
     *
     * <p><b>Thread:</b> main. <b>In the cycle:</b> first call of a player's update; no other
     * update may be open.
     *
     * <p>A slot without a state gets a new one whose window starts at chunk ({@code chunkMinX},
     * {@code chunkMinY}). For an existing state of the same size the origin arguments are
     * ignored: a window moves only by the scroll methods and {@link #teleport}. A different
     * size re-creates the state: recorded changes, results and lights handed to the old state
     * are gone, {@link #stateUpdateCounter} starts again at 0, the new state is not started
     * until an update with {@link #playerSet}, and it receives every light, room light and torch
     * again at its first hand-over. This is safe at any time, also while the lighting thread is
     * lighting the player: the new state then gets new memory, and the old state's is freed by
     * a later {@code stateBeginUpdate} once the lighting thread has finished with it.
     *
     * @param playerIndex the player, 0 to 3
     * @param chunkMinX chunk x of the window's left column (used only when a state is created)
     * @param chunkMinY chunk y of the window's top row (used only when a state is created)
     * @param widthChunks the window's width in chunks, at least 1
     * @param heightChunks the window's height in chunks, at least 1; width &times; height at
     *     most 655 (a window holds at most 65,536 squares per level)
     * @throws IllegalArgumentException "invalid playerIndex" when {@code playerIndex} is not 0
     *     to 3 (tested first)
     * @throws IllegalStateException "missing stateEndUpdate?" when an update is already open; it
     *     stays open
     * @throws IllegalArgumentException "invalid chunk-map size" when the width or height is
     *     below 1 or the window holds more than 655 chunks
     * @throws OutOfMemoryError "lumetra: out of memory" when the state cannot be created; the
     *     player's state is then the one it was
     */
    public static native void stateBeginUpdate(
            int playerIndex, int chunkMinX, int chunkMinY, int widthChunks, int heightChunks);

    /**
     * Records the end of a frame with the frame's light: its colour, the daylight level and
     * whether sight or light must be recomputed. Several calls before one hand-over count as
     * that many frames (temporary lights age by them) and merge into one record: the last
     * colour and scalars, {@code resetVisibility} true if any call passed true, and the largest
     * {@code relightScore}.
     *
     * <p><b>Thread:</b> main. <b>In the cycle:</b> inside an update, once per frame, usually
     * after {@link #playerSet}.
     *
     * @param red frame (ambient) light colour, red, 0 to 1 (below 0 counts as 0)
     * @param green frame light colour, green, 0 to 1
     * @param blue frame light colour, blue, 0 to 1
     * @param scalar0 daylight, 0 (night) to 1 (full day): a square the player sees has a
     *     darkness target of this value but at least 0.75 and at most 1; remembered squares
     *     and the light that shines into rooms through windows and doors scale with it
     * @param scalar1 stored, not used by any computation
     * @param scalar2 darkness reference, normally 1: a square's darkness blends with brighter
     *     neighbours of its room unless both {@code scalar0} and {@code scalar2} are 0
     * @param scalar3 stored, not used by any computation
     * @param resetVisibility true to recompute every line of sight in the next pass; pass it in
     *     a frame in which walls, doors or windows changed (scrolls, teleports and a player
     *     moving to another square recompute them by themselves)
     * @param relightScore above 30 asks for a full relight of every light in the next pass; pass
     *     it after switching a light or room light on or off, adding or removing a room light,
     *     changing a light's colour, or changing walls, doors or windows (adding or removing a
     *     light relights by itself)
     * @throws IllegalStateException "missing stateBeginUpdate?" when no update is open
     * @throws OutOfMemoryError "lumetra: out of memory" when the record cannot be allocated
     */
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

    /**
     * Closes the open update and, when the player's last lighting pass has finished, hands
     * over: the pass's results are published to the queries (and {@link #chunkLightingDone}),
     * {@link #stateUpdateCounter} goes up by one, and every change recorded since the last
     * hand-over goes to the lighting thread together with the light-source changes. If the pass
     * has not finished, the recorded changes wait for a later update. A state that has not
     * started starts here when this update or an earlier one recorded {@link #playerSet}.
     *
     * <p><b>Thread:</b> main. <b>In the cycle:</b> last call of a player's update.
     *
     * <p>A chunk or square still open is closed first, without an exception.
     *
     * @throws IllegalStateException "missing stateBeginUpdate?" when no update is open
     * @throws OutOfMemoryError "lumetra: out of memory" when the hand-over (or the start) cannot
     *     have the memory it and the lighting thread's next update of the player need; the update
     *     then stays open, with any chunk or square still open, and nothing was handed over
     */
    public static native void stateEndUpdate();

    /**
     * Counts the player's publications: 0 for a new or re-created state, one more at each
     * hand-over, back to 0 after {@link Integer#MAX_VALUE}. A value that went up since the
     * last frame means the queries show new results.
     *
     * <p><b>Thread:</b> main, any time (no update needed).
     *
     * @param playerIndex the player, 0 to 3
     * @return the number of publications, or -1 when the slot holds no state
     * @throws IllegalArgumentException "invalid playerIndex" when {@code playerIndex} is not 0
     *     to 3
     */
    public static native int stateUpdateCounter(int playerIndex);

    /**
     * Sets how fast a square's darkness follows its target, for every player from its next
     * lighting pass on. Per millisecond the darkness moves by about 1.6 &times; {@code rate}
     * when brightening, 1.2 &times; {@code rate} when darkening in a room and 0.3 &times; {@code
     * rate} outdoors (ten times that within two seconds of a torch lighting a visible square,
     * 0.7 times with {@code slowFade}). {@link #destroy} keeps the rate.
     *
     * <p><b>Thread:</b> main, any time.
     *
     * @param rate darkness change per millisecond, 0.002 until set; 0, a negative value or NaN
     *     stops the fading (squares of chunks lit for the first time still take their target)
     */
    public static native void configure(float rate);

    /**
     * Frees everything: the four player states with their results and every light, room light
     * and torch; closes any open update. Afterwards every method works as after loading; the
     * fade rate of {@link #configure} and the last frame colour stay.
     *
     * <p><b>Thread:</b> main, only while the lighting thread is not inside {@link
     * #DoLightingUpdateNew} (stop it first): the library does not guard against a pass that is
     * running on a freed state.
     */
    public static native void destroy();

    // --- Window movement and the player ---------------------------------------------------------

    /**
     * Records that the player's window moves one chunk to the left (toward smaller x). When
     * replayed, the right column of chunks leaves the window and the new left column is empty
     * until it is described ({@link #chunkBeginUpdate}) in this update or a later one. Each call
     * moves the window once more.
     *
     * <p><b>Thread:</b> main, inside or outside an update (it records into the player's next
     * hand-over either way).
     *
     * @param playerIndex the player, 0 to 3; a slot without a state ignores the call
     * @throws IllegalArgumentException "invalid playerIndex" when {@code playerIndex} is not 0
     *     to 3
     * @throws OutOfMemoryError "lumetra: out of memory" when the record cannot be allocated
     */
    public static native void scrollLeft(int playerIndex);

    /**
     * Records that the player's window moves one chunk to the right (toward larger x): the left
     * column leaves, the new right column is empty until described. See {@link #scrollLeft}.
     *
     * <p><b>Thread:</b> main, inside or outside an update.
     *
     * @param playerIndex the player, 0 to 3; a slot without a state ignores the call
     * @throws IllegalArgumentException "invalid playerIndex" when {@code playerIndex} is not 0
     *     to 3
     * @throws OutOfMemoryError "lumetra: out of memory" when the record cannot be allocated
     */
    public static native void scrollRight(int playerIndex);

    /**
     * Records that the player's window moves one chunk up (toward smaller y): the bottom row
     * leaves, the new top row is empty until described. See {@link #scrollLeft}.
     *
     * <p><b>Thread:</b> main, inside or outside an update.
     *
     * @param playerIndex the player, 0 to 3; a slot without a state ignores the call
     * @throws IllegalArgumentException "invalid playerIndex" when {@code playerIndex} is not 0
     *     to 3
     * @throws OutOfMemoryError "lumetra: out of memory" when the record cannot be allocated
     */
    public static native void scrollUp(int playerIndex);

    /**
     * Records that the player's window moves one chunk down (toward larger y): the top row
     * leaves, the new bottom row is empty until described. See {@link #scrollLeft}.
     *
     * <p><b>Thread:</b> main, inside or outside an update.
     *
     * @param playerIndex the player, 0 to 3; a slot without a state ignores the call
     * @throws IllegalArgumentException "invalid playerIndex" when {@code playerIndex} is not 0
     *     to 3
     * @throws OutOfMemoryError "lumetra: out of memory" when the record cannot be allocated
     */
    public static native void scrollDown(int playerIndex);

    /**
     * Records a jump of the player's window: when replayed, every chunk leaves and chunk
     * ({@code chunkX}, {@code chunkY}) becomes the window's top-left chunk (its smallest corner,
     * not its centre); the size stays. Describe the new window's chunks after this call. Two
     * teleports before one hand-over record one, to the later coordinates, in the place of the
     * first.
     *
     * <p><b>Thread:</b> main, inside or outside an update.
     *
     * @param playerIndex the player, 0 to 3
     * @param chunkX chunk x of the window's new left column
     * @param chunkY chunk y of the window's new top row
     * @throws IllegalArgumentException "invalid playerIndex" when {@code playerIndex} is not 0
     *     to 3
     * @throws IllegalStateException "state is null" when the slot holds no state
     * @throws OutOfMemoryError "lumetra: out of memory" when the record cannot be allocated
     */
    public static native void teleport(int playerIndex, int chunkX, int chunkY);

    /**
     * Records the player of the open update: position, look direction and vision settings.
     * Later calls before the hand-over overwrite the values. The first update that records it
     * starts the player's lighting.
     *
     * <p>A square is <i>could see</i> when a line of sight reaches it, <i>can see</i> when it
     * also lies in the view cone (or near the player), and <i>seen</i> once it has been visible.
     *
     * <p><b>Thread:</b> main. <b>In the cycle:</b> inside an update, once per frame.
     *
     * @param x position in world squares (the square's centre is x + 0.5); NaN means the player
     *     stands on no square (an infinite value lies outside every window): the sight results
     *     then stay as they were
     * @param y position in world squares
     * @param z level, 0 to 7, truncated toward zero
     * @param lookX look direction, x component; any length (normalised; 0, 0 looks nowhere)
     * @param lookY look direction, y component
     * @param seeAll true makes every square seen, can see and could see (unless {@code
     *     seeAllSuppressed})
     * @param seeAllSuppressed true cancels {@code seeAll}
     * @param spareFlag stored, not used by any computation
     * @param slowFade true slows the darkness fade to 0.7 times its rate
     * @param nearFactor with {@code nearDistance}: squares closer than (1 - nearFactor) &times;
     *     nearDistance squares count as inside the view cone whatever the look direction
     * @param nearDistance distance in squares, see {@code nearFactor}
     * @param coneThreshold the view cone: a square is in it when the cosine of the angle between
     *     the look direction and the direction to the square is at least -coneThreshold
     *     (-0.2: about 78 degrees to either side; -1: straight ahead only; 1: all around)
     * @throws IllegalStateException "missing stateBeginUpdate?" when no update is open
     * @throws OutOfMemoryError "lumetra: out of memory" when the record cannot be allocated
     */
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

    // --- Chunks and squares of the current state ------------------------------------------------

    /**
     * Opens a chunk of the open update's player for description. A chunk is always described
     * whole: when it is installed it replaces the old chunk, so every square that exists must
     * be described with {@link #squareBeginUpdate} ... {@link #squareEndUpdate}; squares not
     * described are empty (no square, no light, no sight). Describe a chunk when it enters the
     * window and again, whole, when its squares change (a door opened).
     *
     * <p>While the chunk has not been handed over, opening it again (in this update or a later
     * one) continues it with the squares described so far; when a scroll or {@link #teleport}
     * was recorded after it, the continued chunk moves behind them and lands in the window as
     * it will be. A chunk outside the window when it is installed is dropped.
     *
     * <p><b>Thread:</b> main. <b>In the cycle:</b> inside an update, after any scroll or
     * teleport that brings the chunk into the window.
     *
     * @param chunkX world chunk x (squares 10 &times; chunkX to 10 &times; chunkX + 9)
     * @param chunkY world chunk y
     * @throws IllegalStateException "missing stateBeginUpdate?" when no update is open
     * @throws IllegalStateException "missing chunkEndUpdate?" when a chunk is already open
     * @throws OutOfMemoryError "lumetra: out of memory" when the chunk cannot be allocated
     */
    public static native void chunkBeginUpdate(int chunkX, int chunkY);

    /**
     * Closes the open chunk. A square still open stays open (and {@link #squareEndUpdate} still
     * closes it).
     *
     * <p><b>Thread:</b> main. <b>In the cycle:</b> after the chunk's squares.
     *
     * @throws IllegalStateException "missing chunkBeginUpdate?" when no chunk is open
     */
    public static native void chunkEndUpdate();

    /**
     * Tells whether a chunk of the open update's player had been lit when the player's results
     * were last published; a game may wait for it before showing a newly described chunk.
     *
     * <p><b>Thread:</b> main. <b>In the cycle:</b> inside an update (of the player asked
     * about).
     *
     * @param chunkX world chunk x
     * @param chunkY world chunk y
     * @return true when the chunk lies in the published window and was lit; false for a chunk
     *     outside it, or one not lit yet
     * @throws IllegalStateException "missing stateBeginUpdate?" when no update is open
     */
    public static native boolean chunkLightingDone(int chunkX, int chunkY);

    /**
     * Opens a square of the open chunk; a square that was already described in this chunk keeps
     * its values until {@link #squareSet}. Describe it with {@code squareSet}, then any number
     * of edge objects ({@link #squareAddDoor}, {@link #squareAddWindow}, ...), then close it.
     *
     * <p><b>Thread:</b> main. <b>In the cycle:</b> between {@link #chunkBeginUpdate} and
     * {@link #chunkEndUpdate}.
     *
     * @param x square x inside the chunk, 0 to 9
     * @param y square y inside the chunk, 0 to 9
     * @param z level, 0 to 7
     * @throws IllegalStateException "missing chunkBeginUpdate?" when no chunk is open (tested
     *     first)
     * @throws IllegalStateException "missing squareEndUpdate?" when a square is already open
     * @throws IllegalArgumentException "invalid x,y,z" when a coordinate is outside its range; no
     *     square is opened
     * @throws OutOfMemoryError "lumetra: out of memory" when the square cannot be allocated
     */
    public static native void squareBeginUpdate(int x, int y, int z);

    /**
     * Describes the open square and removes the edge objects it had; call it before the
     * square's {@code squareAdd} calls.
     *
     * <p><b>Thread:</b> main. <b>In the cycle:</b> after {@link #squareBeginUpdate}.
     *
     * @param blendLeft the square's darkness blends with its left neighbour (same room)
     * @param blendUp blends with the neighbour above (smaller y)
     * @param blendRight blends with the right neighbour
     * @param blendDown blends with the neighbour below
     * @param linksUp the square connects to the level above
     * @param blockMask the steps that are blocked: bit (dx + 1) + 3(dy + 1) + 9(dz + 1) set means
     *     the step from this square toward offset (dx, dy, dz) is blocked (bits 0 to 26; bit 13
     *     is the square itself). A wall between two squares is set on both of them; a step is
     *     tested only between two squares that exist
     * @param buildingId the building of the square's room
     * @param roomId the square's room within the building, -1 for a square in no room (outdoors)
     * @throws IllegalStateException "missing squareBeginUpdate?" when no square is open
     */
    public static native void squareSet(
            boolean blendLeft,
            boolean blendUp,
            boolean blendRight,
            boolean blendDown,
            boolean linksUp,
            int blockMask,
            int buildingId,
            int roomId);

    /**
     * Hangs a curtain on an edge of the open square. A closed curtain blocks sight and light
     * across its edge; an open one never blocks.
     *
     * <p><b>Thread:</b> main. <b>In the cycle:</b> after {@link #squareSet} of the square.
     *
     * @param edges the edge: 0x04 left, 0x08 up, 0x10 right, 0x20 down (one bit); the bits 0x01
     *     and 0x02, if set, act as {@code open} and as "lies across y"
     * @param open the curtain is open
     * @throws IllegalStateException "missing squareBeginUpdate?" when no square is open
     * @throws OutOfMemoryError "lumetra: out of memory" when the object cannot be allocated
     */
    public static native void squareAddCurtain(int edges, boolean open);

    /**
     * Puts a door on the up (smaller y) or left (smaller x) edge of the open square. The door
     * blocks sight and light across its edge unless {@code seeThrough}.
     *
     * <p><b>Thread:</b> main. <b>In the cycle:</b> after {@link #squareSet} of the square.
     *
     * @param upEdge the door stands on the up edge; false: the left edge
     * @param open the door is open: it stands on the other edge (left instead of up, or up
     *     instead of left) and no longer closes its own
     * @param seeThrough sight passes through the door
     * @throws IllegalStateException "missing squareBeginUpdate?" when no square is open
     * @throws OutOfMemoryError "lumetra: out of memory" when the object cannot be allocated
     */
    public static native void squareAddDoor(boolean upEdge, boolean open, boolean seeThrough);

    /**
     * Puts a thumpable (a barricade, a fence, a breakable wall) on the up or left edge of the
     * open square.
     *
     * <p><b>Thread:</b> main. <b>In the cycle:</b> after {@link #squareSet} of the square.
     *
     * @param upEdge it stands on the up edge; false: the left edge
     * @param open it stands on the other edge instead (as for a door)
     * @param blocksSight crossing it blocks sight
     * @param ignored it takes no part in sight or light at all
     * @throws IllegalStateException "missing squareBeginUpdate?" when no square is open
     * @throws OutOfMemoryError "lumetra: out of memory" when the object cannot be allocated
     */
    public static native void squareAddThumpable(
            boolean upEdge, boolean open, boolean blocksSight, boolean ignored);

    /**
     * Puts a window on the up or left edge of the open square. Sight and light pass through it
     * unless {@code blocksSight}.
     *
     * <p><b>Thread:</b> main. <b>In the cycle:</b> after {@link #squareSet} of the square.
     *
     * @param upEdge the window is on the up edge; false: the left edge
     * @param open stored, no effect
     * @param blocksSight crossing the window blocks sight (a covered window)
     * @throws IllegalStateException "missing squareBeginUpdate?" when no square is open
     * @throws OutOfMemoryError "lumetra: out of memory" when the object cannot be allocated
     */
    public static native void squareAddWindow(boolean upEdge, boolean open, boolean blocksSight);

    /**
     * Closes the open square.
     *
     * <p><b>Thread:</b> main. <b>In the cycle:</b> after the square's description.
     *
     * @throws IllegalStateException "missing squareBeginUpdate?" when no square is open
     */
    public static native void squareEndUpdate();

    /**
     * Declares a square of the open chunk empty (no floor there: nothing to light or see), for
     * example one that existed in an earlier description of the chunk. An empty position is
     * left as it is. If the square is the open one, it is closed as well.
     *
     * <p><b>Thread:</b> main. <b>In the cycle:</b> between {@link #chunkBeginUpdate} and
     * {@link #chunkEndUpdate}.
     *
     * @param x square x inside the chunk, 0 to 9
     * @param y square y inside the chunk, 0 to 9
     * @param z level, 0 to 7
     * @throws IllegalStateException "missing chunkBeginUpdate?" when no chunk is open
     * @throws IllegalArgumentException "invalid x,y,z" when a coordinate is outside its range
     */
    public static native void squareSetNull(int x, int y, int z);

    // --- Published results ----------------------------------------------------------------------

    /**
     * Whether the player has seen the square (since the chunk entered the window), in the
     * published results.
     *
     * <p><b>Thread:</b> main, any time. The published results change only at the player's
     * hand-overs ({@link #stateEndUpdate}); a square keeps its answer at its world position
     * until then, even after the window was scrolled.
     *
     * @param playerIndex the player, 0 to 3
     * @param x world square x
     * @param y world square y
     * @param z level
     * @return the seen flag; false for a slot without a state and for a square outside the
     *     published window or levels
     * @throws IllegalArgumentException "invalid playerIndex" when {@code playerIndex} is not 0
     *     to 3
     */
    public static native boolean getSeen(int playerIndex, int x, int y, int z);

    /**
     * Whether the player can see the square now: in line of sight and in the view cone (or near
     * the player), in the published results.
     *
     * <p><b>Thread:</b> main, any time; see {@link #getSeen}.
     *
     * @param playerIndex the player, 0 to 3
     * @param x world square x
     * @param y world square y
     * @param z level
     * @return the can-see flag; false for a slot without a state and outside the published
     *     window or levels
     * @throws IllegalArgumentException "invalid playerIndex" when {@code playerIndex} is not 0
     *     to 3
     */
    public static native boolean getCanSee(int playerIndex, int x, int y, int z);

    /**
     * Whether the player could see the square if facing it: a line of sight reaches it, in the
     * published results.
     *
     * <p><b>Thread:</b> main, any time; see {@link #getSeen}.
     *
     * @param playerIndex the player, 0 to 3
     * @param x world square x
     * @param y world square y
     * @param z level
     * @return the could-see flag; false for a slot without a state and outside the published
     *     window or levels
     * @throws IllegalArgumentException "invalid playerIndex" when {@code playerIndex} is not 0
     *     to 3
     */
    public static native boolean getCouldSee(int playerIndex, int x, int y, int z);

    /**
     * The square's current darkness multiplier in the published results: how much of the frame
     * light and of the light sources the square shows. It moves toward {@link
     * #getTargetDarkMulti} over time.
     *
     * <p><b>Thread:</b> main, any time; see {@link #getSeen}.
     *
     * @param playerIndex the player, 0 to 3
     * @param x world square x
     * @param y world square y
     * @param z level
     * @return 0 (dark) to 1, up to 2.5 in a torch's beam; 0 outside the published window or
     *     levels
     * @throws IllegalArgumentException "invalid playerIndex" when {@code playerIndex} is not 0
     *     to 3
     * @throws IllegalStateException "state is null" when the slot holds no state
     */
    public static native float getDarkMulti(int playerIndex, int x, int y, int z);

    /**
     * The darkness multiplier the square moves toward, in the published results: at least 0.75
     * for a square the player sees (up to 2.5 with torches), a dimmer value for a square seen
     * before, 0 for a square never seen.
     *
     * <p><b>Thread:</b> main, any time; see {@link #getSeen}.
     *
     * @param playerIndex the player, 0 to 3
     * @param x world square x
     * @param y world square y
     * @param z level
     * @return 0 to 2.5; 0 outside the published window or levels
     * @throws IllegalArgumentException "invalid playerIndex" when {@code playerIndex} is not 0
     *     to 3
     * @throws IllegalStateException "state is null" when the slot holds no state
     */
    public static native float getTargetDarkMulti(int playerIndex, int x, int y, int z);

    /**
     * One component of the square's final light colour in the published results.
     *
     * <p><b>Thread:</b> main, any time; see {@link #getSeen}.
     *
     * @param playerIndex the player, 0 to 3
     * @param x world square x
     * @param y world square y
     * @param z level
     * @param channel 0 red, 1 green, any other value blue
     * @return the component, 0 to 1 in steps of 1/255; 0 outside the published window or levels
     * @throws IllegalArgumentException "invalid playerIndex" when {@code playerIndex} is not 0
     *     to 3
     * @throws IllegalStateException "state is null" when the slot holds no state
     */
    public static native float getLightInfo(int playerIndex, int x, int y, int z, int channel);

    /**
     * The colour of one corner of the square in the published results: the average of the
     * square and its neighbours at that corner that are in the same room and not walled off.
     *
     * <p><b>Thread:</b> main, any time; see {@link #getSeen}.
     *
     * @param playerIndex the player, 0 to 3
     * @param x world square x
     * @param y world square y
     * @param z level
     * @param corner 0 up-left, 1 up-right, 2 down-right, 3 down-left; 4 to 7 repeat 0 to 3
     * @return the packed colour with 255 in bits 24 to 31; 0 for a corner outside 0 to 7 and
     *     outside the published window or levels
     * @throws IllegalArgumentException "invalid playerIndex" when {@code playerIndex} is not 0
     *     to 3
     * @throws IllegalStateException "state is null" when the slot holds no state
     */
    public static native int getVertLight(int playerIndex, int x, int y, int z, int corner);

    /**
     * Everything published about one square in one call. It writes, into {@code out}: [0] the
     * flags (1 seen, 2 can see, 4 could see); [1] the packed colour; [2] and [3] the current
     * and target darkness multipliers &times; 100000, truncated; [4..11] the corner colours as
     * {@link #getVertLight} gives them for corners 0 to 7; [12] the number n of contributions,
     * at most 5; then n records of 6 ints, lights first, then torches: id (-1 for light through
     * an opening), x, y, z of the source, reach (5, or a torch's range in squares, low 8 bits),
     * and the colour with a kind in bits 24 to 31 (0 light or opening, 1 room light, 2 torch).
     * Elements from 13 + 6n on keep their values.
     *
     * <p><b>Thread:</b> main, any time; see {@link #getSeen}.
     *
     * @param playerIndex the player, 0 to 3
     * @param x world square x
     * @param y world square y
     * @param z level
     * @param out at least 43 ints; untouched when the answer is false
     * @return true when the square lies in the published results and {@code out} was filled;
     *     false for a slot without a state or a square outside the published window or levels
     *     (even with a short or null array)
     * @throws IllegalArgumentException "invalid playerIndex" when {@code playerIndex} is not 0
     *     to 3
     * @throws IllegalArgumentException "output array is too small" when the square is inside
     *     and {@code out} is null or shorter than 43
     */
    public static native boolean getSquareLighting(
            int playerIndex, int x, int y, int z, int[] out);

    // --- Light sources (main thread, any time) --------------------------------------------------

    /**
     * Adds a point light. Each player state receives it at its next hand-over, which relights
     * that player fully. Any position, radius and colour is accepted: a light far outside a
     * window, or with a huge radius, costs no more than the part of it that can reach the
     * window.
     *
     * <p><b>Thread:</b> main, any time (inside or outside an update).
     *
     * @param id the light's id; lights have an id space of their own (room lights and torches
     *     may use the same numbers)
     * @param x world square x of the light
     * @param y world square y
     * @param z level
     * @param radius reach in squares; 0 or less lights nothing. Light falls off as (1 -
     *     distance / radius) squared
     * @param r red, 0 to 1 (each square adds twice the component times the falloff, up to full)
     * @param g green, 0 to 1
     * @param b blue, 0 to 1
     * @param unused ignored
     * @param active whether the light shines; see {@link #setLightActive}
     * @throws IllegalStateException "duplicate light id" when a live light has this id
     *     (temporary lights included)
     * @throws OutOfMemoryError "lumetra: out of memory" when the light cannot be allocated
     */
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

    /**
     * Removes a light (a temporary one too). The id is free again at once; each player state
     * drops the light at its next hand-over, which relights that player fully.
     *
     * <p><b>Thread:</b> main, any time.
     *
     * @param id the light's id
     * @throws IllegalStateException "unknown light id" when no live light has this id
     */
    public static native void removeLight(int id);

    /**
     * Switches a light on or off. Each player state takes the new setting at its next
     * hand-over; it shows from the next full relight, so pass a relight score above 30 to
     * {@link #stateEndFrame}.
     *
     * <p><b>Thread:</b> main, any time.
     *
     * @param id the light's id
     * @param active whether the light shines
     * @throws IllegalStateException "unknown light id" when no live light has this id
     */
    public static native void setLightActive(int id, boolean active);

    /**
     * Changes a light's colour. The lighting thread uses it the next time it lights squares the
     * light reaches, which for lit chunks is the next full relight: pass a relight score above
     * 30 to {@link #stateEndFrame}.
     *
     * <p><b>Thread:</b> main, any time (also while a pass reads the light: each component is
     * written whole).
     *
     * @param id the light's id
     * @param r red, 0 to 1
     * @param g green, 0 to 1
     * @param b blue, 0 to 1
     * @throws IllegalStateException "unknown light id" when no live light has this id
     */
    public static native void setLightColor(int id, float r, float g, float b);

    /**
     * Adds a room light: a lit rectangle of the squares of one room, in a fixed warm colour,
     * whose light also shines up to five squares out of the room where the walls let it through
     * (windows, doors that do not block). Any rectangle is accepted (one far outside a window or
     * of a huge size is clipped to what can reach it). Each player state receives it at its next
     * hand-over;
     * it shows from the next full relight, so pass a relight score above 30 to {@link
     * #stateEndFrame}.
     *
     * <p><b>Thread:</b> main, any time.
     *
     * @param id the room light's id; room lights have an id space of their own
     * @param buildingId the building of the room (as given to {@link #squareSet})
     * @param roomId the room (as given to {@link #squareSet}); only its squares are lit
     * @param x world square x of the rectangle's left edge
     * @param y world square y of the rectangle's top edge
     * @param z level
     * @param width width in squares (x to x + width - 1)
     * @param height height in squares (y to y + height - 1)
     * @param active whether it shines; see {@link #setRoomLightActive}
     * @throws IllegalStateException "duplicate room-light id" when a room light has this id
     * @throws OutOfMemoryError "lumetra: out of memory" when it cannot be allocated
     */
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

    /**
     * Removes a room light; the id is free again at once, each player state drops it at its
     * next hand-over, and its light goes at the next full relight (pass a relight score above
     * 30 to {@link #stateEndFrame}).
     *
     * <p><b>Thread:</b> main, any time.
     *
     * @param id the room light's id
     * @throws IllegalStateException "unknown room-light id" when no room light has this id
     */
    public static native void removeRoomLight(int id);

    /**
     * Switches a room light on or off; each player state takes the setting at its next
     * hand-over, and it shows from the next full relight (pass a relight score above 30 to
     * {@link #stateEndFrame}).
     *
     * <p><b>Thread:</b> main, any time.
     *
     * @param id the room light's id
     * @param active whether it shines
     * @throws IllegalStateException "unknown room-light id" when no room light has this id
     */
    public static native void setRoomLightActive(int id, boolean active);

    /**
     * Adds a temporary light (a muzzle flash, a burning match): a point light that fades
     * linearly over its life, counted in frames ({@link #stateEndFrame} calls), then goes dark
     * and removes itself. While one shines, every pass relights fully. It never throws for its
     * id: a live light with the same id keeps shining but can no longer be reached by id, which
     * now names the new light.
     *
     * <p><b>Thread:</b> main, any time.
     *
     * @param id the light's id (the id space of {@link #addLight})
     * @param x world square x
     * @param y world square y
     * @param z level
     * @param radius reach in squares; 0 or less lights nothing
     * @param r red, 0 to 1
     * @param g green, 0 to 1
     * @param b blue, 0 to 1
     * @param life frames until it is dark; 0 or less makes a light that never fades or
     *     expires (remove it with {@link #removeLight})
     * @throws OutOfMemoryError "lumetra: out of memory" when the light cannot be allocated
     */
    public static native void addTempLight(
            int id, int x, int y, int z, int radius, float r, float g, float b, int life);

    /**
     * Creates a torch (a light a player carries, pointed like a flashlight) the first time an
     * id is used, and sets its values on every later call. A torch brightens only squares the
     * player can see on the player's level: by (1 - distance / range) &times; strength &times;
     * 3 on top of the darkness target, which is capped at 2.5. Player states that already
     * hold the torch use the new values from their next pass; others receive it at their next
     * hand-over. It never throws for its id, and any value is accepted: a NaN position or range
     * lights nothing, and what a torch costs a pass does not depend on where it is or how far
     * it reaches.
     *
     * <p><b>Thread:</b> main, any time (also during a pass: each value is written whole).
     *
     * @param id the torch's id; torches have an id space of their own
     * @param x position in world squares (float)
     * @param y position in world squares
     * @param z level, truncated toward zero
     * @param dirX direction the torch points, x component; any length (0, 0 points nowhere)
     * @param dirY direction, y component
     * @param range reach in squares; 0 reaches nothing
     * @param strength brightness factor, 1 for a normal torch
     * @param cone true: only squares within the cone of {@code coneDot} are lit; false: all but
     *     those behind the torch (more than about 143 degrees off its direction)
     * @param coneDot the cosine of the cone's half-angle (0.9: about 26 degrees), used when
     *     {@code cone} is true
     * @param focus 0 none; 1 to 3 scale the direction test by range / distance, 4 and above
     *     shift it by range / (focus &times; distance): both widen the beam close to the torch
     * @throws OutOfMemoryError "lumetra: out of memory" when the torch cannot be allocated
     */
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

    /**
     * Removes a torch; each player state drops it at its next hand-over (passes ignore it in the
     * meantime). An id that names no torch is ignored.
     *
     * <p><b>Thread:</b> main, any time.
     *
     * @param id the torch's id
     */
    public static native void removeTorch(int id);
}
