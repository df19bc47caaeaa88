package varrow.iso.jvmtest;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import org.junit.jupiter.api.Test;
import varrow.iso.LightingJNI;

/**
 * What the published results say about a small scene, read through the real JVM: open floor with
 * a wall along x = 15 (the edge between squares 14 and 15), a red light at (12, 15) of radius 6
 * west of the wall, and a player at (8.5, 15.5) looking east. Squares west of the wall in front of
 * the player are seen and lit by the light; squares east of the wall are neither reached by the
 * light nor visible; squares behind the player are in line of sight but outside the view cone.
 */
class LightingResultsTest extends EngineTest {
    private static final int LIGHT_ID = 21;

    private static void publishScene() {
        TestWorld world = new TestWorld(15);
        LightingJNI.addLight(LIGHT_ID, 12, 15, 0, 6, 1f, 0.2f, 0.1f, 0, true);
        long time = 10_000_000_000L;
        for (int frame = 0; frame < 3; frame++) {
            LightingJNI.stateBeginUpdate(0, 0, 0, 3, 3);
            if (frame == 0) world.describeWindow(0, 0, 3, 3);
            TestWorld.placePlayer(8.5f, 15.5f, 0f, 1f, 0f);
            LightingJNI.stateEndFrame(0.1f, 0.1f, 0.15f, 0.3f, 0f, 1f, 0f, false, 0f);
            LightingJNI.stateEndUpdate();
            LightingJNI.DoLightingUpdateNew(time);
            time += 16_000_000L;
        }
        LightingJNI.stateBeginUpdate(0, 0, 0, 3, 3);
        LightingJNI.stateEndUpdate();
        assertEquals(3, LightingJNI.stateUpdateCounter(0), "publications");
    }

    private static int[] lighting(int x, int y) {
        int[] out = new int[43];
        assertTrue(LightingJNI.getSquareLighting(0, x, y, 0, out), "square (" + x + "," + y + ") published");
        return out;
    }

    private static boolean hasContribution(int[] out, int id, int kind) {
        for (int i = 0; i < out[12]; i++) {
            if (out[13 + 6 * i] == id && out[13 + 6 * i + 5] >>> 24 == kind) return true;
        }
        return false;
    }

    @Test
    void lightReachesSeenSquaresOnItsSideOfTheWall() {
        publishScene();
        for (int x = 10; x <= 14; x++) {
            int[] out = lighting(x, 15);
            String at = "square (" + x + ",15)";
            assertEquals(7, out[0], at + ": seen, can see and could see");
            assertTrue(hasContribution(out, LIGHT_ID, 0), at + ": contribution of the light");
            int red = out[1] & 0xFF;
            int blue = (out[1] >>> 16) & 0xFF;
            assertTrue(red > blue, at + ": red light makes red exceed blue (" + red + " vs " + blue + ")");
        }
    }

    @Test
    void wallCastsAShadowAndHidesWhatIsBehindIt() {
        publishScene();
        for (int x = 15; x <= 18; x++) {
            for (int y = 13; y <= 17; y++) {
                int[] out = lighting(x, y);
                String at = "square (" + x + "," + y + ")";
                assertTrue(!hasContribution(out, LIGHT_ID, 0), at + ": no contribution from behind the wall");
                assertEquals(0, out[0], at + ": never seen, not visible");
                assertEquals(0, out[1], at + ": a square never seen is black");
            }
        }
    }

    @Test
    void squaresBehindThePlayerAreInSightButOutsideTheCone() {
        publishScene();
        for (int x = 1; x <= 4; x++) {
            int[] out = lighting(x, 15);
            String at = "square (" + x + ",15)";
            assertTrue(LightingJNI.getCouldSee(0, x, 15, 0), at + ": could see");
            assertTrue(!LightingJNI.getCanSee(0, x, 15, 0), at + ": cannot see (behind the player)");
            assertEquals(4, out[0], at + ": only the could-see bit");
        }
    }

    @Test
    void cornerColoursArePackedWithAnOpaqueTopByte() {
        publishScene();
        int[] out = lighting(12, 16);
        for (int corner = 0; corner < 8; corner++) {
            int colour = out[4 + corner];
            assertEquals(255, colour >>> 24, "top byte of corner " + corner);
            assertTrue((colour & 0xFF) > 0, "corner " + corner + " next to the light has red");
        }
    }
}
