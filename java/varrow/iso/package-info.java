/**
 * lumetra, a native lighting and visibility engine for isometric, tile-based worlds made of
 * chunks, through the static methods of {@link varrow.iso.LightingJNI}.
 *
 * <p>For every player (up to four) and every square of the player's window the engine computes
 * what the player has seen, can see and could see, how dark the square is, its light colour, its
 * four corner colours and which light sources reached it.
 *
 * <h2>Two threads, no locks</h2>
 *
 * <ul>
 *   <li><b>The lighting thread</b> calls {@link varrow.iso.LightingJNI#DoLightingUpdateNew}
 *       over and over. Each call applies what the main thread handed over and lights every
 *       player that is due.
 *   <li><b>The main thread</b> does everything else. Light sources ({@code addLight}, {@code
 *       addRoomLight}, {@code setLightActive}, {@code updateTorch}, {@code addTempLight}, ...)
 *       can change at any time. Once per frame and player it records one update:
 *       <ol>
 *         <li>{@code stateBeginUpdate(player, chunkMinX, chunkMinY, widthChunks,
 *             heightChunks)}; the first call creates the player's state;
 *         <li>when the player crossed a chunk border, {@code scrollLeft/Right/Up/Down(player)}
 *             (or {@code teleport} for a jump), then the chunks that entered the window are
 *             described: {@code chunkBeginUpdate}, per square {@code squareBeginUpdate}, {@code
 *             squareSet}, {@code squareAddDoor/Window/Curtain/Thumpable}, {@code
 *             squareEndUpdate}, then {@code chunkEndUpdate}; a chunk whose squares changed (a
 *             door opened) is described again, whole;
 *         <li>{@code playerSet(...)} with the player's position, look direction and vision
 *             settings;
 *         <li>{@code stateEndFrame(...)} with the frame colour, the daylight scalars and a
 *             relight score (above 30 asks for a full relight);
 *         <li>{@code stateEndUpdate()}: if the player's lighting pass has finished ({@code
 *             WaitingForMain()} is true) this publishes its results and hands this frame's
 *             changes over; otherwise the changes wait for a later frame. A player takes part in
 *             lighting from the first update that contains {@code playerSet}.
 *       </ol>
 *   <li><b>Reading results:</b> after a publication ({@code stateUpdateCounter(player)} went
 *       up), the queries read the published results until the next one; {@code
 *       getSquareLighting} gives everything about a square in one call.
 * </ul>
 *
 * <p>Call {@code destroy()} only after the lighting thread has stopped: calling it while the
 * lighting thread may be inside {@code DoLightingUpdateNew} is the caller's error. Everything
 * else, a new window size for a player included, may happen while the lighting thread runs.
 *
 * <h2>In code</h2>
 *
 * <pre>{@code
 * // Lighting thread
 * while (running) {
 *     long start = System.nanoTime();
 *     LightingJNI.DoLightingUpdateNew(start);
 *     if (System.nanoTime() - start < 50_000) LockSupport.parkNanos(200_000); // nothing was due
 * }
 *
 * // Main thread, one player's frame
 * LightingJNI.stateBeginUpdate(index, minX, minY, WIDTH_CHUNKS, HEIGHT_CHUNKS);
 * while (minX < wantX) {                            // the player walked east across a border
 *     LightingJNI.scrollRight(index);
 *     minX++;
 *     describeColumn(town, minX + WIDTH_CHUNKS - 1); // chunkBeginUpdate ... chunkEndUpdate
 * }
 * LightingJNI.playerSet(pose.x, pose.y, pose.z, pose.lookX, pose.lookY,
 *         false, false, false, false, NEAR_FACTOR, NEAR_DISTANCE, CONE);
 * LightingJNI.stateEndFrame(sky.red, sky.green, sky.blue, sky.daylight, 0f, 1f, 0f,
 *         false, relight ? 100f : 0f);
 * LightingJNI.stateEndUpdate();                     // publishes what was waiting
 *
 * // Reading a published square
 * int[] out = new int[43];
 * if (LightingJNI.getSquareLighting(index, x, y, z, out)) {
 *     boolean canSee = (out[0] & 2) != 0;           // 1 seen, 2 can see, 4 could see
 *     int colour = out[1];                          // red in the low byte
 *     int upLeft = out[4], upRight = out[5], downRight = out[6], downLeft = out[7];
 * }
 * }</pre>
 *
 * <p>Walls are step masks on both squares of an edge: bit {@code (dx+1) + 3(dy+1) + 9(dz+1)} of
 * {@code blockMask} set means the step from the square toward offset (dx, dy, dz) is blocked.
 * The engine tests a step only between two squares that exist, so give the upper levels of
 * buildings roofs, or an outdoor ring of squares, where sight and light must not pass through
 * the air into a room.
 */
package varrow.iso;
