package varrow.iso.jvmtest;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.util.Arrays;
import org.junit.jupiter.api.Test;
import varrow.iso.LightingJNI;

/**
 * getSquareLighting into a Java int[]: what it writes agrees with the single-value queries, it
 * writes 13 + 6n elements and leaves the rest of the array as it was, and it answers false
 * without touching the array outside the published results. The lighting pass runs on this
 * thread here, strictly between the main-thread calls (the two-thread cycle is UpdateCycleTest).
 */
class SquareLightingTest extends EngineTest {
    private static final int SENTINEL = 0x5A5A5A5A;

    /** A 3 x 2 chunk window at chunk (1, 1) with a light, a torch and a wall; two passes published. */
    private static void publishLitWindow() {
        TestWorld world = new TestWorld(25);
        LightingJNI.addLight(11, 18, 15, 0, 6, 1f, 0.6f, 0.2f, 0, true);
        LightingJNI.addRoomLight(12, 1, 1, 30, 10, 0, 5, 5, true);
        LightingJNI.updateTorch(13, 16.5f, 15.5f, 0f, 1f, 0f, 7f, 1f, true, 0.7f, 0);
        long time = 5_000_000_000L;
        for (int frame = 0; frame < 3; frame++) {
            LightingJNI.stateBeginUpdate(0, 1, 1, 3, 2);
            if (frame == 0) world.describeWindow(1, 1, 3, 2);
            TestWorld.placePlayer(16.5f, 15.5f, 0f);
            LightingJNI.stateEndFrame(0.3f, 0.3f, 0.4f, 0.5f, 0f, 1f, 0f, false, 0f);
            LightingJNI.stateEndUpdate();
            LightingJNI.DoLightingUpdateNew(time);
            time += 16_000_000L;
            assertTrue(LightingJNI.WaitingForMain(), "pass " + frame + " finished");
        }
        LightingJNI.stateBeginUpdate(0, 1, 1, 3, 2);
        LightingJNI.stateEndUpdate();
        assertEquals(3, LightingJNI.stateUpdateCounter(0), "publications");
    }

    private static int truncatedTimes100000(float value) {
        return (int) ((double) value * 100000.0);
    }

    @Test
    void elementsAgreeWithTheSingleQueries() {
        publishLitWindow();
        int[] out = new int[43];
        int mostContributions = 0;
        for (int y = 10; y < 30; y += 3) {
            for (int x = 10; x < 40; x += 2) {
                Arrays.fill(out, SENTINEL);
                String at = "(" + x + "," + y + ")";
                assertTrue(LightingJNI.getSquareLighting(0, x, y, 0, out), "inside the window " + at);
                int flags = (LightingJNI.getSeen(0, x, y, 0) ? 1 : 0)
                        | (LightingJNI.getCanSee(0, x, y, 0) ? 2 : 0)
                        | (LightingJNI.getCouldSee(0, x, y, 0) ? 4 : 0);
                assertEquals(flags, out[0], "flags " + at);
                int rgb = 0;
                for (int channel = 0; channel < 3; channel++) {
                    float value = LightingJNI.getLightInfo(0, x, y, 0, channel);
                    rgb |= Math.round(value * 255f) << (8 * channel);
                }
                assertEquals(rgb, out[1], "packed colour " + at);
                assertEquals(truncatedTimes100000(LightingJNI.getDarkMulti(0, x, y, 0)), out[2], "darkMulti " + at);
                assertEquals(truncatedTimes100000(LightingJNI.getTargetDarkMulti(0, x, y, 0)), out[3],
                        "targetDarkMulti " + at);
                for (int corner = 0; corner < 8; corner++) {
                    assertEquals(LightingJNI.getVertLight(0, x, y, 0, corner), out[4 + corner],
                            "corner " + corner + " " + at);
                }
                int n = out[12];
                assertTrue(n >= 0 && n <= 5, "contribution count " + n + " " + at);
                mostContributions = Math.max(mostContributions, n);
                for (int i = 0; i < n; i++) {
                    int kind = out[13 + 6 * i + 5] >>> 24;
                    assertTrue(kind <= 2, "contribution kind " + kind + " " + at);
                }
                for (int i = 13 + 6 * n; i < 43; i++) {
                    assertEquals(SENTINEL, out[i], "element " + i + " past the contributions " + at);
                }
            }
        }
        assertTrue(mostContributions > 0, "some square near the light, the room or the torch has contributions");
    }

    @Test
    void elementsPastTheWrittenPartOfALongArrayAreUntouched() {
        publishLitWindow();
        int[] out = new int[100];
        for (int x = 10; x < 40; x++) {
            Arrays.fill(out, SENTINEL);
            assertTrue(LightingJNI.getSquareLighting(0, x, 15, 0, out), "inside the window");
            int written = 13 + 6 * out[12];
            for (int i = written; i < out.length; i++) {
                assertEquals(SENTINEL, out[i], "element " + i + " of a 100-int array at x " + x);
            }
        }
    }

    @Test
    void squaresOutsideThePublishedResultsAnswerFalseUntouched() {
        publishLitWindow();
        int[] out = new int[43];
        Arrays.fill(out, SENTINEL);
        int[][] outside = {{9, 15, 0}, {40, 15, 0}, {20, 9, 0}, {20, 30, 0}, {20, 15, 8}, {20, 15, -1}};
        for (int[] c : outside) {
            assertEquals(false, LightingJNI.getSquareLighting(0, c[0], c[1], c[2], out),
                    "outside at " + Arrays.toString(c));
            assertEquals(0f, LightingJNI.getDarkMulti(0, c[0], c[1], c[2]), "getDarkMulti outside");
            assertEquals(0, LightingJNI.getVertLight(0, c[0], c[1], c[2], 0), "getVertLight outside");
        }
        assertEquals(0, LightingJNI.getVertLight(0, 20, 15, 0, 8), "corner 8");
        assertEquals(0, LightingJNI.getVertLight(0, 20, 15, 0, -1), "corner -1");
        for (int v : out) assertEquals(SENTINEL, v, "array untouched");
        assertEquals(false, LightingJNI.getSquareLighting(0, 9, 15, 0, new int[1]),
                "outside with a short array: false, no exception");
    }

    @Test
    void packedValuesKeepTheirFixedBits() {
        publishLitWindow();
        int[] out = new int[43];
        for (int y = 10; y < 30; y++) {
            for (int x = 10; x < 40; x++) {
                assertTrue(LightingJNI.getSquareLighting(0, x, y, 0, out), "inside");
                assertEquals(0, out[0] & ~7, "only the three flag bits");
                assertEquals(0, out[1] >>> 24, "top byte of the colour");
                for (int corner = 0; corner < 4; corner++) {
                    assertEquals(out[4 + corner], out[8 + corner], "corner " + corner + " repeated at " + (corner + 4));
                }
            }
        }
    }
}
