package varrow.iso.jvmtest;

import static varrow.iso.jvmtest.Check.IAE;
import static varrow.iso.jvmtest.Check.ISE;

import varrow.iso.LightingJNI;

/**
 * The exceptions Java sees: exact class and exact message, for a representative check of every
 * family (player index, open-update cursors, empty slot, light ids, square coordinates, output
 * array, chunk-map size), and that a refused call leaves the library as it was.
 */
public final class BoundaryTest {
    private BoundaryTest() {}

    private static final String INVALID_INDEX = "invalid playerIndex";

    /** Opens an update of player 0 with one chunk at (0, 0). */
    private static void beginOneChunk() {
        LightingJNI.stateBeginUpdate(0, 0, 0, 1, 1);
    }

    @Case
    public static void badPlayerIndexIsRefusedByEveryMethodThatTakesOne() {
        for (int bad : new int[] {-1, 4, Integer.MIN_VALUE, Integer.MAX_VALUE}) {
            Check.throwsExactly(IAE, INVALID_INDEX, () -> LightingJNI.stateBeginUpdate(bad, 0, 0, 1, 1));
            Check.throwsExactly(IAE, INVALID_INDEX, () -> LightingJNI.stateUpdateCounter(bad));
            Check.throwsExactly(IAE, INVALID_INDEX, () -> LightingJNI.scrollLeft(bad));
            Check.throwsExactly(IAE, INVALID_INDEX, () -> LightingJNI.scrollRight(bad));
            Check.throwsExactly(IAE, INVALID_INDEX, () -> LightingJNI.scrollUp(bad));
            Check.throwsExactly(IAE, INVALID_INDEX, () -> LightingJNI.scrollDown(bad));
            Check.throwsExactly(IAE, INVALID_INDEX, () -> LightingJNI.teleport(bad, 0, 0));
            Check.throwsExactly(IAE, INVALID_INDEX, () -> LightingJNI.getSeen(bad, 0, 0, 0));
            Check.throwsExactly(IAE, INVALID_INDEX, () -> LightingJNI.getCanSee(bad, 0, 0, 0));
            Check.throwsExactly(IAE, INVALID_INDEX, () -> LightingJNI.getCouldSee(bad, 0, 0, 0));
            Check.throwsExactly(IAE, INVALID_INDEX, () -> LightingJNI.getDarkMulti(bad, 0, 0, 0));
            Check.throwsExactly(IAE, INVALID_INDEX, () -> LightingJNI.getTargetDarkMulti(bad, 0, 0, 0));
            Check.throwsExactly(IAE, INVALID_INDEX, () -> LightingJNI.getLightInfo(bad, 0, 0, 0, 0));
            Check.throwsExactly(IAE, INVALID_INDEX, () -> LightingJNI.getVertLight(bad, 0, 0, 0, 0));
            Check.throwsExactly(IAE, INVALID_INDEX,
                    () -> LightingJNI.getSquareLighting(bad, 0, 0, 0, new int[43]));
        }
        Check.equal(-1, LightingJNI.stateUpdateCounter(0), "no state was created");
    }

    @Case
    public static void indexIsCheckedBeforeTheOpenUpdate() {
        beginOneChunk();
        Check.throwsExactly(IAE, INVALID_INDEX, () -> LightingJNI.stateBeginUpdate(4, 0, 0, 1, 1));
        Check.throwsExactly(ISE, "missing stateEndUpdate?", () -> LightingJNI.stateBeginUpdate(1, 0, 0, 1, 1));
        // The first update is still open: recording into it works and it can be ended.
        Check.noThrow("chunk in the open update", () -> {
            LightingJNI.chunkBeginUpdate(0, 0);
            LightingJNI.chunkEndUpdate();
            LightingJNI.stateEndUpdate();
        });
        Check.equal(-1, LightingJNI.stateUpdateCounter(1), "the refused begin created no state");
    }

    @Case
    public static void callsOutsideAnUpdateNameTheMissingPartner() {
        String noState = "missing stateBeginUpdate?";
        Check.throwsExactly(ISE, noState, LightingJNI::stateEndUpdate);
        Check.throwsExactly(ISE, noState, () -> LightingJNI.stateEndFrame(0, 0, 0, 0, 0, 0, 0, false, 0));
        Check.throwsExactly(ISE, noState,
                () -> LightingJNI.playerSet(0, 0, 0, 1, 0, false, false, false, false, 0, 0, 0));
        Check.throwsExactly(ISE, noState, () -> LightingJNI.chunkBeginUpdate(0, 0));
        Check.throwsExactly(ISE, noState, () -> LightingJNI.chunkLightingDone(0, 0));

        String noChunk = "missing chunkBeginUpdate?";
        Check.throwsExactly(ISE, noChunk, LightingJNI::chunkEndUpdate);
        Check.throwsExactly(ISE, noChunk, () -> LightingJNI.squareBeginUpdate(0, 0, 0));
        Check.throwsExactly(ISE, noChunk, () -> LightingJNI.squareSetNull(0, 0, 0));

        String noSquare = "missing squareBeginUpdate?";
        Check.throwsExactly(ISE, noSquare, () -> LightingJNI.squareSet(true, true, true, true, false, 0, 0, -1));
        Check.throwsExactly(ISE, noSquare, () -> LightingJNI.squareAddCurtain(0x10, false));
        Check.throwsExactly(ISE, noSquare, () -> LightingJNI.squareAddDoor(true, false, false));
        Check.throwsExactly(ISE, noSquare, () -> LightingJNI.squareAddThumpable(true, false, false, false));
        Check.throwsExactly(ISE, noSquare, () -> LightingJNI.squareAddWindow(true, false, false));
        Check.throwsExactly(ISE, noSquare, LightingJNI::squareEndUpdate);
    }

    @Case
    public static void openingTwiceNamesTheMissingEnd() {
        beginOneChunk();
        LightingJNI.chunkBeginUpdate(0, 0);
        Check.throwsExactly(ISE, "missing chunkEndUpdate?", () -> LightingJNI.chunkBeginUpdate(0, 0));
        LightingJNI.squareBeginUpdate(1, 2, 0);
        Check.throwsExactly(ISE, "missing squareEndUpdate?", () -> LightingJNI.squareBeginUpdate(1, 2, 0));
        // The chunk test comes before the square test: with the chunk closed and the square
        // still open, a new square names the chunk.
        LightingJNI.chunkEndUpdate();
        Check.throwsExactly(ISE, "missing chunkBeginUpdate?", () -> LightingJNI.squareBeginUpdate(0, 0, 0));
        Check.noThrow("the open square is still open", LightingJNI::squareEndUpdate);
        LightingJNI.stateEndUpdate();
    }

    @Case
    public static void squareCoordinatesOutsideTheChunkAreRefused() {
        beginOneChunk();
        LightingJNI.chunkBeginUpdate(3, 4);
        int[][] bad = {{10, 0, 0}, {0, 10, 0}, {0, 0, 8}, {-1, 0, 0}, {0, -1, 0}, {0, 0, -1}};
        for (int[] c : bad) {
            Check.throwsExactly(IAE, "invalid x,y,z", () -> LightingJNI.squareBeginUpdate(c[0], c[1], c[2]));
            Check.throwsExactly(IAE, "invalid x,y,z", () -> LightingJNI.squareSetNull(c[0], c[1], c[2]));
        }
        // No square was left open by the refused calls.
        Check.throwsExactly(ISE, "missing squareBeginUpdate?", LightingJNI::squareEndUpdate);
        Check.noThrow("corner squares are inside", () -> {
            LightingJNI.squareBeginUpdate(9, 9, 7);
            LightingJNI.squareEndUpdate();
            LightingJNI.squareSetNull(0, 0, 0);
        });
        LightingJNI.chunkEndUpdate();
        LightingJNI.stateEndUpdate();
    }

    @Case
    public static void emptySlotIsNullForNumbersAndFalseForFlags() {
        Check.throwsExactly(ISE, "state is null", () -> LightingJNI.teleport(2, 0, 0));
        Check.throwsExactly(ISE, "state is null", () -> LightingJNI.getDarkMulti(2, 0, 0, 0));
        Check.throwsExactly(ISE, "state is null", () -> LightingJNI.getTargetDarkMulti(2, 0, 0, 0));
        Check.throwsExactly(ISE, "state is null", () -> LightingJNI.getLightInfo(2, 0, 0, 0, 0));
        Check.throwsExactly(ISE, "state is null", () -> LightingJNI.getVertLight(2, 0, 0, 0, 0));
        Check.noThrow("flag queries and scrolls of an empty slot", () -> {
            Check.equal(false, LightingJNI.getSeen(2, 0, 0, 0), "getSeen");
            Check.equal(false, LightingJNI.getCanSee(2, 0, 0, 0), "getCanSee");
            Check.equal(false, LightingJNI.getCouldSee(2, 0, 0, 0), "getCouldSee");
            Check.equal(false, LightingJNI.getSquareLighting(2, 0, 0, 0, new int[43]), "getSquareLighting");
            LightingJNI.scrollUp(2);
            Check.equal(-1, LightingJNI.stateUpdateCounter(2), "stateUpdateCounter");
        });
    }

    @Case
    public static void lightIdsAreCheckedPerKind() {
        LightingJNI.addLight(7, 1, 1, 0, 3, 1f, 1f, 1f, 0, true);
        Check.throwsExactly(ISE, "duplicate light id",
                () -> LightingJNI.addLight(7, 2, 2, 0, 3, 1f, 0f, 0f, 0, true));
        Check.throwsExactly(ISE, "unknown light id", () -> LightingJNI.removeLight(8));
        Check.throwsExactly(ISE, "unknown light id", () -> LightingJNI.setLightActive(8, false));
        Check.throwsExactly(ISE, "unknown light id", () -> LightingJNI.setLightColor(8, 1f, 1f, 1f));

        // Room lights have their own id space: 7 is free for them.
        LightingJNI.addRoomLight(7, 1, 2, 0, 0, 0, 4, 4, true);
        Check.throwsExactly(ISE, "duplicate room-light id",
                () -> LightingJNI.addRoomLight(7, 1, 3, 5, 5, 0, 2, 2, false));
        Check.throwsExactly(ISE, "unknown room-light id", () -> LightingJNI.removeRoomLight(8));
        Check.throwsExactly(ISE, "unknown room-light id", () -> LightingJNI.setRoomLightActive(8, true));

        Check.noThrow("registered ids work; torches and temporary lights never throw", () -> {
            LightingJNI.setLightColor(7, 0.5f, 0.5f, 0.5f);
            LightingJNI.setLightActive(7, false);
            LightingJNI.setRoomLightActive(7, false);
            LightingJNI.addTempLight(7, 3, 3, 0, 4, 1f, 1f, 1f, 10);
            LightingJNI.removeTorch(12345);
            LightingJNI.updateTorch(3, 1f, 1f, 0f, 0f, 1f, 5f, 1f, false, 0f, 0);
            LightingJNI.removeTorch(3);
            LightingJNI.removeLight(7);
            LightingJNI.removeRoomLight(7);
        });
        Check.throwsExactly(ISE, "unknown room-light id", () -> LightingJNI.removeRoomLight(7));
    }

    @Case
    public static void chunkMapSizeMustHoldOneToSixHundredFiftyFiveChunks() {
        int[][] bad = {{0, 1}, {1, 0}, {-3, 2}, {26, 26}, {1, 656}, {Integer.MAX_VALUE, Integer.MAX_VALUE}};
        for (int[] size : bad) {
            Check.throwsExactly(IAE, "invalid chunk-map size",
                    () -> LightingJNI.stateBeginUpdate(0, 0, 0, size[0], size[1]));
        }
        // Nothing was created and no update is open.
        Check.equal(-1, LightingJNI.stateUpdateCounter(0), "no state after refused sizes");
        Check.throwsExactly(ISE, "missing stateBeginUpdate?", LightingJNI::stateEndUpdate);
        // The index test still comes first, and the open-update test before the size.
        Check.throwsExactly(IAE, INVALID_INDEX, () -> LightingJNI.stateBeginUpdate(5, 0, 0, 0, 0));
        beginOneChunk();
        Check.throwsExactly(ISE, "missing stateEndUpdate?", () -> LightingJNI.stateBeginUpdate(1, 0, 0, 0, 0));
        LightingJNI.stateEndUpdate();
        Check.equal(0, LightingJNI.stateUpdateCounter(0), "the valid begin created the state");
    }

    @Case
    public static void shortOutputArrayIsRefusedOnlyForASquareInsideTheResults() {
        publishOneEmptyChunk();
        int[] shortArray = new int[42];
        java.util.Arrays.fill(shortArray, 77);
        Check.throwsExactly(IAE, "output array is too small",
                () -> LightingJNI.getSquareLighting(0, 3, 3, 0, shortArray));
        Check.throwsExactly(IAE, "output array is too small",
                () -> LightingJNI.getSquareLighting(0, 3, 3, 0, null));
        Check.equal(false, LightingJNI.getSquareLighting(0, 10, 3, 0, shortArray), "square right of the window");
        Check.equal(false, LightingJNI.getSquareLighting(0, 3, 3, 8, shortArray), "level 8");
        for (int v : shortArray) Check.equal(77, v, "refused calls leave the array untouched");
    }

    @Case
    public static void stateEndUpdateClosesAnOpenChunkAndSquare() {
        beginOneChunk();
        LightingJNI.chunkBeginUpdate(0, 0);
        LightingJNI.squareBeginUpdate(0, 0, 0);
        LightingJNI.stateEndUpdate();
        Check.throwsExactly(ISE, "missing squareBeginUpdate?", LightingJNI::squareEndUpdate);
        Check.throwsExactly(ISE, "missing chunkBeginUpdate?", LightingJNI::chunkEndUpdate);
    }

    /** One 1 x 1 chunk window for player 0 with a published (placeholder or real) pass. */
    static void publishOneEmptyChunk() {
        beginOneChunk();
        TestWorld.open().describeChunk(0, 0);
        TestWorld.placePlayer(5.5f, 5.5f, 0f);
        TestWorld.endFrame();
        LightingJNI.stateEndUpdate();
        LightingJNI.DoLightingUpdateNew(1_000_000_000L);
        Check.isTrue(LightingJNI.WaitingForMain(), "pass finished");
        beginOneChunk();
        LightingJNI.stateEndUpdate();
        Check.equal(1, LightingJNI.stateUpdateCounter(0), "one publication");
    }
}
