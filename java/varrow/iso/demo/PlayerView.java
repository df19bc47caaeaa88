package varrow.iso.demo;

import java.util.HashSet;
import java.util.Set;
import java.util.concurrent.locks.LockSupport;
import varrow.iso.LightingJNI;
import varrow.iso.pictures.PictureScene;
import varrow.iso.pictures.Pictures;

/**
 * One local player as the game's main thread drives it: the player's window of 5 x 4 chunks,
 * kept centred on the player by scrolling one chunk at a time, and the frame that records the
 * window's changes, the player and the frame values into the player's state.
 */
final class PlayerView {
    static final int WIDTH_CHUNKS = 5;
    static final int HEIGHT_CHUNKS = 4;

    // Vision settings passed to playerSet: squares within (1 - NEAR_FACTOR) * NEAR_DISTANCE of the
    // player count as in view whatever the look direction; otherwise a square is in view when
    // the dot product of (player - square) and the look direction is at most CONE.
    static final float NEAR_FACTOR = 0.5f;
    static final float NEAR_DISTANCE = 4f;
    static final float CONE = -0.3f;

    final int index;
    final Walk walk;
    /** Window origin in chunks, as recorded. */
    int minX;
    int minY;
    boolean started;
    /** Where the player is in the frame being recorded. */
    Walk.Pose pose;
    /** Pose, window origin and relight request of the commands handed over last ... */
    Walk.Pose handedOver;
    int handedOverMinX;
    int handedOverMinY;
    boolean handedOverRelight;
    /** ... and of those the published results were computed from. */
    Walk.Pose published;
    int publishedMinX;
    int publishedMinY;
    boolean publishedRelight;
    int publications;
    private final Set<Long> changedChunks = new HashSet<>();

    PlayerView(int index, Walk walk) {
        this.index = index;
        this.walk = walk;
    }

    /** A chunk whose squares changed (a door opened): rebuilt in the next frame if in the window. */
    void chunkChanged(int cx, int cy) {
        changedChunks.add(((long) cx << 32) | (cy & 0xFFFFFFFFL));
    }

    /**
     * Records this player's frame at {@link #pose} and sees it published. A relight request passes
     * a relightScore above 30, which makes the engine relight every square in the next pass.
     * Returns true when a result set was published in this frame (every frame but the first).
     */
    boolean frame(Town town, Demo.Sky sky, boolean relight) {
        int wantX = Math.floorDiv((int) pose.x, 10) - WIDTH_CHUNKS / 2;
        int wantY = Math.floorDiv((int) pose.y, 10) - HEIGHT_CHUNKS / 2;
        boolean wasStarted = started;
        int before = LightingJNI.stateUpdateCounter(index);

        if (!started) {
            minX = wantX;
            minY = wantY;
        }
        LightingJNI.stateBeginUpdate(index, minX, minY, WIDTH_CHUNKS, HEIGHT_CHUNKS);
        if (!started) {
            for (int cy = minY; cy < minY + HEIGHT_CHUNKS; cy++) {
                for (int cx = minX; cx < minX + WIDTH_CHUNKS; cx++) town.describeChunk(cx, cy);
            }
        } else {
            follow(town, wantX, wantY);
        }
        for (long key : changedChunks) {
            int cx = (int) (key >> 32);
            int cy = (int) key;
            if (cx >= minX && cx < minX + WIDTH_CHUNKS && cy >= minY && cy < minY + HEIGHT_CHUNKS) {
                town.describeChunk(cx, cy);
            }
        }
        changedChunks.clear();
        LightingJNI.playerSet(pose.x, pose.y, pose.z, pose.lookX, pose.lookY,
                false, false, false, false, NEAR_FACTOR, NEAR_DISTANCE, CONE);
        LightingJNI.stateEndFrame(sky.red, sky.green, sky.blue, sky.daylight, 0f, 1f, 0f, false, relight ? 100f : 0f);
        LightingJNI.stateEndUpdate();
        started = true;

        if (!wasStarted) {
            handOver(true);  // the first stateEndUpdate with a player starts the state
            return false;
        }
        // A game would simply go on with its next frame: if the results were not ready, the
        // commands just recorded wait in the state and go to the lighting thread at a later
        // stateEndUpdate. The demo wants one result set per frame, so it waits for
        // WaitingForMain and ends empty updates until this player's hand-over happens.
        long deadline = System.nanoTime() + 60_000_000_000L;
        while (LightingJNI.stateUpdateCounter(index) == before) {
            while (!LightingJNI.WaitingForMain()) {
                if (System.nanoTime() > deadline) throw new IllegalStateException("no lighting results for 60 s");
                LockSupport.parkNanos(100_000);
            }
            LightingJNI.stateBeginUpdate(index, minX, minY, WIDTH_CHUNKS, HEIGHT_CHUNKS);
            LightingJNI.stateEndUpdate();
        }
        published = handedOver;
        publishedMinX = handedOverMinX;
        publishedMinY = handedOverMinY;
        publishedRelight = handedOverRelight;
        handOver(relight);
        publications++;
        return true;
    }

    private void handOver(boolean relight) {
        handedOver = pose;
        handedOverMinX = minX;
        handedOverMinY = minY;
        handedOverRelight = relight;
    }

    /**
     * Scrolls the window one chunk at a time toward (wantX, wantY). Each scroll empties the
     * column or row that enters the window; the game describes those chunks right after it.
     */
    private void follow(Town town, int wantX, int wantY) {
        while (minX < wantX) {
            LightingJNI.scrollRight(index);
            minX++;
            describeColumn(town, minX + WIDTH_CHUNKS - 1);
        }
        while (minX > wantX) {
            LightingJNI.scrollLeft(index);
            minX--;
            describeColumn(town, minX);
        }
        while (minY < wantY) {
            LightingJNI.scrollDown(index);
            minY++;
            describeRow(town, minY + HEIGHT_CHUNKS - 1);
        }
        while (minY > wantY) {
            LightingJNI.scrollUp(index);
            minY--;
            describeRow(town, minY);
        }
    }

    private void describeColumn(Town town, int cx) {
        for (int cy = minY; cy < minY + HEIGHT_CHUNKS; cy++) town.describeChunk(cx, cy);
    }

    private void describeRow(Town town, int cy) {
        for (int cx = minX; cx < minX + WIDTH_CHUNKS; cx++) town.describeChunk(cx, cy);
    }

    /** The published results as a picture shows them. */
    Pictures.View pictureView(int frame, int frames, Town town, String sky) {
        return new Pictures.View(frame, frames, publishedPlayer(), publishedMinX * 10, publishedMinY * 10,
                WIDTH_CHUNKS * 10, HEIGHT_CHUNKS * 10, levelsInUse(town), sky);
    }

    /** The pose the published results were computed for. */
    PictureScene.Player publishedPlayer() {
        return new PictureScene.Player(index, published.x, published.y, published.z, published.lookX, published.lookY);
    }

    /** Levels in use in the window the published results cover. */
    int levelsInUse(Town town) {
        return town.levelsInUse(publishedMinX, publishedMinY,
                publishedMinX + WIDTH_CHUNKS, publishedMinY + HEIGHT_CHUNKS);
    }
}
