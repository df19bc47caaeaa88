package varrow.iso.jvmtest;

import static org.junit.jupiter.api.Assertions.assertDoesNotThrow;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrowsExactly;
import static org.junit.jupiter.api.Assertions.assertTrue;

import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.function.Executable;
import varrow.iso.LightingJNI;

/**
 * The exceptions Java sees: exact class and exact message, for a representative check of every
 * family (player index, open-update cursors, empty slot, light ids, square coordinates, output
 * array, chunk-map size), and that a refused call leaves the library as it was.
 */
class BoundaryTest extends EngineTest {
    private static final Class<IllegalArgumentException> IAE = IllegalArgumentException.class;
    private static final Class<IllegalStateException> ISE = IllegalStateException.class;
    private static final String INVALID_INDEX = "invalid playerIndex";

    /** The call fails with exactly this exception class and exactly this message. */
    private static void assertRefused(Class<? extends Throwable> type, String message, Executable call) {
        assertEquals(message, assertThrowsExactly(type, call).getMessage(), "message of " + type.getName());
    }

    /** Opens an update of player 0 with one chunk at (0, 0). */
    private static void beginOneChunk() {
        LightingJNI.stateBeginUpdate(0, 0, 0, 1, 1);
    }

    @Test
    void badPlayerIndexIsRefusedByEveryMethodThatTakesOne() {
        for (int bad : new int[] {-1, 4, Integer.MIN_VALUE, Integer.MAX_VALUE}) {
            assertRefused(IAE, INVALID_INDEX, () -> LightingJNI.stateBeginUpdate(bad, 0, 0, 1, 1));
            assertRefused(IAE, INVALID_INDEX, () -> LightingJNI.stateUpdateCounter(bad));
            assertRefused(IAE, INVALID_INDEX, () -> LightingJNI.scrollLeft(bad));
            assertRefused(IAE, INVALID_INDEX, () -> LightingJNI.scrollRight(bad));
            assertRefused(IAE, INVALID_INDEX, () -> LightingJNI.scrollUp(bad));
            assertRefused(IAE, INVALID_INDEX, () -> LightingJNI.scrollDown(bad));
            assertRefused(IAE, INVALID_INDEX, () -> LightingJNI.teleport(bad, 0, 0));
            assertRefused(IAE, INVALID_INDEX, () -> LightingJNI.getSeen(bad, 0, 0, 0));
            assertRefused(IAE, INVALID_INDEX, () -> LightingJNI.getCanSee(bad, 0, 0, 0));
            assertRefused(IAE, INVALID_INDEX, () -> LightingJNI.getCouldSee(bad, 0, 0, 0));
            assertRefused(IAE, INVALID_INDEX, () -> LightingJNI.getDarkMulti(bad, 0, 0, 0));
            assertRefused(IAE, INVALID_INDEX, () -> LightingJNI.getTargetDarkMulti(bad, 0, 0, 0));
            assertRefused(IAE, INVALID_INDEX, () -> LightingJNI.getLightInfo(bad, 0, 0, 0, 0));
            assertRefused(IAE, INVALID_INDEX, () -> LightingJNI.getVertLight(bad, 0, 0, 0, 0));
            assertRefused(IAE, INVALID_INDEX,
                    () -> LightingJNI.getSquareLighting(bad, 0, 0, 0, new int[43]));
        }
        assertEquals(-1, LightingJNI.stateUpdateCounter(0), "no state was created");
    }

    @Test
    void indexIsCheckedBeforeTheOpenUpdate() {
        beginOneChunk();
        assertRefused(IAE, INVALID_INDEX, () -> LightingJNI.stateBeginUpdate(4, 0, 0, 1, 1));
        assertRefused(ISE, "missing stateEndUpdate?", () -> LightingJNI.stateBeginUpdate(1, 0, 0, 1, 1));
        // The first update is still open: recording into it works and it can be ended.
        assertDoesNotThrow(() -> {
            LightingJNI.chunkBeginUpdate(0, 0);
            LightingJNI.chunkEndUpdate();
            LightingJNI.stateEndUpdate();
        }, "chunk in the open update");
        assertEquals(-1, LightingJNI.stateUpdateCounter(1), "the refused begin created no state");
    }

    @Test
    void callsOutsideAnUpdateNameTheMissingPartner() {
        String noState = "missing stateBeginUpdate?";
        assertRefused(ISE, noState, LightingJNI::stateEndUpdate);
        assertRefused(ISE, noState, () -> LightingJNI.stateEndFrame(0, 0, 0, 0, 0, 0, 0, false, 0));
        assertRefused(ISE, noState,
                () -> LightingJNI.playerSet(0, 0, 0, 1, 0, false, false, false, false, 0, 0, 0));
        assertRefused(ISE, noState, () -> LightingJNI.chunkBeginUpdate(0, 0));
        assertRefused(ISE, noState, () -> LightingJNI.chunkLightingDone(0, 0));

        String noChunk = "missing chunkBeginUpdate?";
        assertRefused(ISE, noChunk, LightingJNI::chunkEndUpdate);
        assertRefused(ISE, noChunk, () -> LightingJNI.squareBeginUpdate(0, 0, 0));
        assertRefused(ISE, noChunk, () -> LightingJNI.squareSetNull(0, 0, 0));

        String noSquare = "missing squareBeginUpdate?";
        assertRefused(ISE, noSquare, () -> LightingJNI.squareSet(true, true, true, true, false, 0, 0, -1));
        assertRefused(ISE, noSquare, () -> LightingJNI.squareAddCurtain(0x10, false));
        assertRefused(ISE, noSquare, () -> LightingJNI.squareAddDoor(true, false, false));
        assertRefused(ISE, noSquare, () -> LightingJNI.squareAddThumpable(true, false, false, false));
        assertRefused(ISE, noSquare, () -> LightingJNI.squareAddWindow(true, false, false));
        assertRefused(ISE, noSquare, LightingJNI::squareEndUpdate);
    }

    @Test
    void openingTwiceNamesTheMissingEnd() {
        beginOneChunk();
        LightingJNI.chunkBeginUpdate(0, 0);
        assertRefused(ISE, "missing chunkEndUpdate?", () -> LightingJNI.chunkBeginUpdate(0, 0));
        LightingJNI.squareBeginUpdate(1, 2, 0);
        assertRefused(ISE, "missing squareEndUpdate?", () -> LightingJNI.squareBeginUpdate(1, 2, 0));
        // The chunk test comes before the square test: with the chunk closed and the square
        // still open, a new square names the chunk.
        LightingJNI.chunkEndUpdate();
        assertRefused(ISE, "missing chunkBeginUpdate?", () -> LightingJNI.squareBeginUpdate(0, 0, 0));
        assertDoesNotThrow(LightingJNI::squareEndUpdate, "the open square is still open");
        LightingJNI.stateEndUpdate();
    }

    @Test
    void squareCoordinatesOutsideTheChunkAreRefused() {
        beginOneChunk();
        LightingJNI.chunkBeginUpdate(3, 4);
        int[][] bad = {{10, 0, 0}, {0, 10, 0}, {0, 0, 8}, {-1, 0, 0}, {0, -1, 0}, {0, 0, -1}};
        for (int[] c : bad) {
            assertRefused(IAE, "invalid x,y,z", () -> LightingJNI.squareBeginUpdate(c[0], c[1], c[2]));
            assertRefused(IAE, "invalid x,y,z", () -> LightingJNI.squareSetNull(c[0], c[1], c[2]));
        }
        // No square was left open by the refused calls.
        assertRefused(ISE, "missing squareBeginUpdate?", LightingJNI::squareEndUpdate);
        assertDoesNotThrow(() -> {
            LightingJNI.squareBeginUpdate(9, 9, 7);
            LightingJNI.squareEndUpdate();
            LightingJNI.squareSetNull(0, 0, 0);
        }, "corner squares are inside");
        LightingJNI.chunkEndUpdate();
        LightingJNI.stateEndUpdate();
    }

    @Test
    void emptySlotIsNullForNumbersAndFalseForFlags() {
        assertRefused(ISE, "state is null", () -> LightingJNI.teleport(2, 0, 0));
        assertRefused(ISE, "state is null", () -> LightingJNI.getDarkMulti(2, 0, 0, 0));
        assertRefused(ISE, "state is null", () -> LightingJNI.getTargetDarkMulti(2, 0, 0, 0));
        assertRefused(ISE, "state is null", () -> LightingJNI.getLightInfo(2, 0, 0, 0, 0));
        assertRefused(ISE, "state is null", () -> LightingJNI.getVertLight(2, 0, 0, 0, 0));
        assertDoesNotThrow(() -> {
            assertEquals(false, LightingJNI.getSeen(2, 0, 0, 0), "getSeen");
            assertEquals(false, LightingJNI.getCanSee(2, 0, 0, 0), "getCanSee");
            assertEquals(false, LightingJNI.getCouldSee(2, 0, 0, 0), "getCouldSee");
            assertEquals(false, LightingJNI.getSquareLighting(2, 0, 0, 0, new int[43]), "getSquareLighting");
            LightingJNI.scrollUp(2);
            assertEquals(-1, LightingJNI.stateUpdateCounter(2), "stateUpdateCounter");
        }, "flag queries and scrolls of an empty slot");
    }

    @Test
    void lightIdsAreCheckedPerKind() {
        LightingJNI.addLight(7, 1, 1, 0, 3, 1f, 1f, 1f, 0, true);
        assertRefused(ISE, "duplicate light id",
                () -> LightingJNI.addLight(7, 2, 2, 0, 3, 1f, 0f, 0f, 0, true));
        assertRefused(ISE, "unknown light id", () -> LightingJNI.removeLight(8));
        assertRefused(ISE, "unknown light id", () -> LightingJNI.setLightActive(8, false));
        assertRefused(ISE, "unknown light id", () -> LightingJNI.setLightColor(8, 1f, 1f, 1f));

        // Room lights have their own id space: 7 is free for them.
        LightingJNI.addRoomLight(7, 1, 2, 0, 0, 0, 4, 4, true);
        assertRefused(ISE, "duplicate room-light id",
                () -> LightingJNI.addRoomLight(7, 1, 3, 5, 5, 0, 2, 2, false));
        assertRefused(ISE, "unknown room-light id", () -> LightingJNI.removeRoomLight(8));
        assertRefused(ISE, "unknown room-light id", () -> LightingJNI.setRoomLightActive(8, true));

        assertDoesNotThrow(() -> {
            LightingJNI.setLightColor(7, 0.5f, 0.5f, 0.5f);
            LightingJNI.setLightActive(7, false);
            LightingJNI.setRoomLightActive(7, false);
            LightingJNI.addTempLight(7, 3, 3, 0, 4, 1f, 1f, 1f, 10);
            LightingJNI.removeTorch(12345);
            LightingJNI.updateTorch(3, 1f, 1f, 0f, 0f, 1f, 5f, 1f, false, 0f, 0);
            LightingJNI.removeTorch(3);
            LightingJNI.removeLight(7);
            LightingJNI.removeRoomLight(7);
        }, "registered ids work; torches and temporary lights never throw");
        assertRefused(ISE, "unknown room-light id", () -> LightingJNI.removeRoomLight(7));
    }

    @Test
    void chunkMapSizeMustHoldOneToSixHundredFiftyFiveChunks() {
        int[][] bad = {{0, 1}, {1, 0}, {-3, 2}, {26, 26}, {1, 656}, {Integer.MAX_VALUE, Integer.MAX_VALUE}};
        for (int[] size : bad) {
            assertRefused(IAE, "invalid chunk-map size",
                    () -> LightingJNI.stateBeginUpdate(0, 0, 0, size[0], size[1]));
        }
        // Nothing was created and no update is open.
        assertEquals(-1, LightingJNI.stateUpdateCounter(0), "no state after refused sizes");
        assertRefused(ISE, "missing stateBeginUpdate?", LightingJNI::stateEndUpdate);
        // The index test still comes first, and the open-update test before the size.
        assertRefused(IAE, INVALID_INDEX, () -> LightingJNI.stateBeginUpdate(5, 0, 0, 0, 0));
        beginOneChunk();
        assertRefused(ISE, "missing stateEndUpdate?", () -> LightingJNI.stateBeginUpdate(1, 0, 0, 0, 0));
        LightingJNI.stateEndUpdate();
        assertEquals(0, LightingJNI.stateUpdateCounter(0), "the valid begin created the state");
    }

    @Test
    void shortOutputArrayIsRefusedOnlyForASquareInsideTheResults() {
        publishOneEmptyChunk();
        int[] shortArray = new int[42];
        java.util.Arrays.fill(shortArray, 77);
        assertRefused(IAE, "output array is too small",
                () -> LightingJNI.getSquareLighting(0, 3, 3, 0, shortArray));
        assertRefused(IAE, "output array is too small",
                () -> LightingJNI.getSquareLighting(0, 3, 3, 0, null));
        assertEquals(false, LightingJNI.getSquareLighting(0, 10, 3, 0, shortArray), "square right of the window");
        assertEquals(false, LightingJNI.getSquareLighting(0, 3, 3, 8, shortArray), "level 8");
        for (int v : shortArray) assertEquals(77, v, "refused calls leave the array untouched");
    }

    @Test
    void stateEndUpdateClosesAnOpenChunkAndSquare() {
        beginOneChunk();
        LightingJNI.chunkBeginUpdate(0, 0);
        LightingJNI.squareBeginUpdate(0, 0, 0);
        LightingJNI.stateEndUpdate();
        assertRefused(ISE, "missing squareBeginUpdate?", LightingJNI::squareEndUpdate);
        assertRefused(ISE, "missing chunkBeginUpdate?", LightingJNI::chunkEndUpdate);
    }

    /** One 1 x 1 chunk window for player 0 with a published (placeholder or real) pass. */
    static void publishOneEmptyChunk() {
        beginOneChunk();
        TestWorld.open().describeChunk(0, 0);
        TestWorld.placePlayer(5.5f, 5.5f, 0f);
        TestWorld.endFrame();
        LightingJNI.stateEndUpdate();
        LightingJNI.DoLightingUpdateNew(1_000_000_000L);
        assertTrue(LightingJNI.WaitingForMain(), "pass finished");
        beginOneChunk();
        LightingJNI.stateEndUpdate();
        assertEquals(1, LightingJNI.stateUpdateCounter(0), "one publication");
    }
}
