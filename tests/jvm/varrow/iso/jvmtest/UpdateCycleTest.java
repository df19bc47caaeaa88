package varrow.iso.jvmtest;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import org.junit.jupiter.api.Test;
import varrow.iso.LightingJNI;

/**
 * The update cycle with a real second thread: a lighting thread loops
 * DoLightingUpdateNew(System.nanoTime()) while the main thread records frames with scrolls,
 * chunk rebuilds, light changes and a second player, waits with WaitingForMain, publishes with
 * stateBeginUpdate/stateEndUpdate and checks after every frame that stateUpdateCounter advanced by
 * one and that the published window is where the recorded scrolls put it.
 */
class UpdateCycleTest extends EngineTest {
    /** One player's window as the main thread records it. */
    private static final class Window {
        final int player;
        final int width;
        final int height;
        int minX;
        int minY;
        /** Window of the commands handed over last: the next publication shows it. */
        int handedOverMinX;
        int handedOverMinY;
        /** Window of the results published last. */
        int publishedMinX;
        int publishedMinY;
        boolean started;
        int publications;

        Window(int player, int minX, int minY, int width, int height) {
            this.player = player;
            this.minX = minX;
            this.minY = minY;
            this.width = width;
            this.height = height;
        }
    }

    private static final TestWorld WORLD = new TestWorld(47);

    /** The scroll of frame f: one step every 9th frame, in a square walk right, down, left, up. */
    private static void scrollIfDue(Window w, int frame) {
        if (frame == 0 || frame % 9 != 0) return;
        switch ((frame / 9) % 8 / 2) {
            case 0:
                LightingJNI.scrollRight(w.player);
                w.minX++;
                for (int cy = w.minY; cy < w.minY + w.height; cy++) WORLD.describeChunk(w.minX + w.width - 1, cy);
                break;
            case 1:
                LightingJNI.scrollDown(w.player);
                w.minY++;
                for (int cx = w.minX; cx < w.minX + w.width; cx++) WORLD.describeChunk(cx, w.minY + w.height - 1);
                break;
            case 2:
                LightingJNI.scrollLeft(w.player);
                w.minX--;
                for (int cy = w.minY; cy < w.minY + w.height; cy++) WORLD.describeChunk(w.minX, cy);
                break;
            default:
                LightingJNI.scrollUp(w.player);
                w.minY--;
                for (int cx = w.minX; cx < w.minX + w.width; cx++) WORLD.describeChunk(cx, w.minY);
                break;
        }
    }

    /**
     * Records one frame of player w and makes sure it publishes: if the player's results were not
     * ready when the frame ended, the commands wait in the recording list and the main thread
     * waits for WaitingForMain and ends empty updates until the hand-over happens.
     */
    private static void frame(Window w, int frame) {
        int before = LightingJNI.stateUpdateCounter(w.player);
        LightingJNI.stateBeginUpdate(w.player, w.minX, w.minY, w.width, w.height);
        if (!w.started) {
            WORLD.describeWindow(w.minX, w.minY, w.width, w.height);
        } else if (w.publications > 0) {
            checkChunksLit(w);
        }
        scrollIfDue(w, frame);
        if (frame % 7 == 3) {
            WORLD.describeChunk(w.minX + w.width / 2, w.minY + w.height / 2);  // a rebuilt chunk
        }
        float px = w.minX * 10 + w.width * 5 + 0.5f;
        float py = w.minY * 10 + w.height * 5 + 0.5f;
        TestWorld.placePlayer(px, py, 0f, (float) Math.cos(frame * 0.2), (float) Math.sin(frame * 0.2));
        LightingJNI.stateEndFrame(0.4f, 0.4f, 0.5f, 0.6f, 0f, 1f, 0f, frame % 25 == 0, frame % 11 == 0 ? 50f : 0f);
        LightingJNI.stateEndUpdate();

        if (!w.started) {
            assertEquals(0, LightingJNI.stateUpdateCounter(w.player), "a new state starts without publishing");
            w.started = true;
        } else {
            // Each publication also hands this frame's commands over.
            int after = LightingJNI.stateUpdateCounter(w.player);
            while (after == before) {
                LightingLoop.awaitResults();
                LightingJNI.stateBeginUpdate(w.player, w.minX, w.minY, w.width, w.height);
                LightingJNI.stateEndUpdate();
                after = LightingJNI.stateUpdateCounter(w.player);
            }
            assertEquals(before + 1, after, "player " + w.player + " frame " + frame + ": one publication");
            w.publications++;
            w.publishedMinX = w.handedOverMinX;
            w.publishedMinY = w.handedOverMinY;
            checkPublishedWindow(w);
        }
        w.handedOverMinX = w.minX;
        w.handedOverMinY = w.minY;
    }

    /** The published results cover exactly the window of the last handed-over commands. */
    private static void checkPublishedWindow(Window w) {
        int x0 = w.publishedMinX * 10;
        int y0 = w.publishedMinY * 10;
        int x1 = x0 + w.width * 10 - 1;
        int y1 = y0 + w.height * 10 - 1;
        int[] out = new int[43];
        String where = "player " + w.player + " window at chunk (" + w.publishedMinX + "," + w.publishedMinY + ")";
        assertTrue(LightingJNI.getSquareLighting(w.player, x0, y0, 0, out), where + ": first square");
        assertTrue(LightingJNI.getSquareLighting(w.player, x1, y1, 0, out), where + ": last square");
        assertEquals(false, LightingJNI.getSquareLighting(w.player, x0 - 1, y0, 0, out), where + ": left of it");
        assertEquals(false, LightingJNI.getSquareLighting(w.player, x1 + 1, y1, 0, out), where + ": right of it");
        assertEquals(false, LightingJNI.getSquareLighting(w.player, x0, y0 - 1, 0, out), where + ": above it");
        assertEquals(false, LightingJNI.getSquareLighting(w.player, x1, y1 + 1, 0, out), where + ": below it");
    }

    /** Inside an open update: every chunk of the published window was lit, none outside it. */
    private static void checkChunksLit(Window w) {
        for (int cy = w.publishedMinY; cy < w.publishedMinY + w.height; cy++) {
            for (int cx = w.publishedMinX; cx < w.publishedMinX + w.width; cx++) {
                assertTrue(LightingJNI.chunkLightingDone(cx, cy), "chunk (" + cx + "," + cy + ") lit");
            }
        }
        assertEquals(false, LightingJNI.chunkLightingDone(w.publishedMinX - 1, w.publishedMinY), "chunk left of the window");
        assertEquals(false, LightingJNI.chunkLightingDone(w.publishedMinX, w.publishedMinY + w.height),
                "chunk below the window");
    }

    /** Light-registry calls the main thread makes while the lighting thread runs. */
    private static void changeLights(int frame) {
        switch (frame % 40) {
            case 5:
                LightingJNI.addLight(100 + frame, 60 + frame % 30, 25, 0, 4 + frame % 9, 1f, 0.8f, 0.5f, 0, true);
                break;
            case 15:
                LightingJNI.setLightColor(100 + frame - 10, 0.2f, 0.4f, 1f);
                LightingJNI.addRoomLight(frame, 1, 1, 63, 23, 1, 4, 4, true);
                break;
            case 25:
                LightingJNI.setLightActive(100 + frame - 20, false);
                LightingJNI.setRoomLightActive(frame - 10, false);
                LightingJNI.addTempLight(500 + frame, 55, 25, 0, 6, 1f, 1f, 1f, 4);
                break;
            case 35:
                LightingJNI.removeLight(100 + frame - 30);
                LightingJNI.removeRoomLight(frame - 20);
                LightingJNI.configure(0.001f + (frame % 3) * 0.001f);
                break;
            default:
                break;
        }
        LightingJNI.updateTorch(1, 55f + frame % 10, 25.5f, 0f, 1f, 0.2f, 6f, 0.8f, true, 0.7f, frame % 5);
        if (frame % 60 == 59) LightingJNI.removeTorch(1);
    }

    @Test
    void manyFramesWithScrollsRebuildsAndTwoPlayers() throws InterruptedException {
        Window first = new Window(0, 3, 1, 4, 3);
        Window second = new Window(2, 6, 3, 3, 3);
        int frames = 240;
        LightingLoop lighting = new LightingLoop();
        try {
            for (int f = 0; f < frames; f++) {
                changeLights(f);
                frame(first, f);
                if (f >= frames / 2) frame(second, f - frames / 2);
            }
        } finally {
            lighting.stop();
        }
        assertEquals(frames - 1, LightingJNI.stateUpdateCounter(0), "player 0 published every frame after its first");
        assertEquals(frames / 2 - 1, LightingJNI.stateUpdateCounter(2), "player 2 published every frame after its first");
        assertTrue(lighting.calls() >= frames, "the lighting thread ran");
        LightingJNI.destroy();
        assertEquals(false, LightingJNI.WaitingForMain(), "nothing waiting after destroy");
        assertEquals(-1, LightingJNI.stateUpdateCounter(0), "slot 0 empty after destroy");
        assertEquals(-1, LightingJNI.stateUpdateCounter(2), "slot 2 empty after destroy");
    }

    @Test
    void unstartedStateNeverLightsUntilPlayerSet() throws InterruptedException {
        LightingLoop lighting = new LightingLoop();
        try {
            for (int f = 0; f < 5; f++) {
                LightingJNI.stateBeginUpdate(1, 0, 0, 2, 2);
                if (f == 0) TestWorld.open().describeWindow(0, 0, 2, 2);
                TestWorld.endFrame();
                LightingJNI.stateEndUpdate();
                Thread.sleep(5);
                assertEquals(false, LightingJNI.WaitingForMain(), "no results without a player");
                assertEquals(0, LightingJNI.stateUpdateCounter(1), "no publication without a player");
            }
            LightingJNI.stateBeginUpdate(1, 0, 0, 2, 2);
            TestWorld.placePlayer(10.5f, 10.5f, 0f);
            LightingJNI.stateEndUpdate();
            LightingLoop.awaitResults();
            LightingJNI.stateBeginUpdate(1, 0, 0, 2, 2);
            LightingJNI.stateEndUpdate();
            assertEquals(1, LightingJNI.stateUpdateCounter(1), "published once the player arrived");
        } finally {
            lighting.stop();
        }
    }

    @Test
    void newWindowSizeReplacesTheStateOnceItsResultsWait() throws InterruptedException {
        LightingLoop lighting = new LightingLoop();
        try {
            Window w = new Window(3, 0, 0, 2, 2);
            for (int f = 0; f < 4; f++) frame(w, 1);
            assertEquals(3, LightingJNI.stateUpdateCounter(3), "publications before the resize");
            // Wait until the state's results are ready (the lighting thread leaves it alone),
            // then begin with another size: a fresh, unstarted state.
            LightingLoop.awaitResults();
            LightingJNI.stateBeginUpdate(3, 0, 0, 3, 2);
            LightingJNI.stateEndUpdate();
            assertEquals(0, LightingJNI.stateUpdateCounter(3), "counter of the re-created state");
            assertEquals(false, LightingJNI.WaitingForMain(), "the old state's results are gone");
            Window resized = new Window(3, 0, 0, 3, 2);
            for (int f = 0; f < 3; f++) frame(resized, 1);
            assertEquals(2, LightingJNI.stateUpdateCounter(3), "the re-created state publishes");
        } finally {
            lighting.stop();
        }
    }
}
