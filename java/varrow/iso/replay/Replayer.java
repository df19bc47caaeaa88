package varrow.iso.replay;

import java.io.IOException;
import java.util.ArrayList;
import java.util.HashMap;
import java.util.List;
import java.util.Map;
import varrow.iso.LightingJNI;
import varrow.iso.replay.Recording.Call;

/**
 * Replays a recording through {@link LightingJNI} on one thread: the main thread's calls in the
 * order the {@link Planner} gives (the recorded one unless a hand-over forces otherwise), each
 * lighting update at its planned place. Every outcome is compared with the recorded one: what
 * each call returned or threw, whether each stateEndUpdate published, which players each lighting
 * update lit. Query answers are hashed in the recorded order, per frame and in all.
 */
final class Replayer {
    /** What a caller wants to hear about while the replay runs. */
    interface Listener {
        /** A lighting update ran, taking {@code nanos}. */
        void lighting(Call c, int frame, long nanos);

        /** A stateEndUpdate published results of {@code player}. */
        void published(int frame, int player);

        /** Every call of {@code frame} has run. */
        void frameEnded(int frame) throws IOException;
    }

    /** Figures of one frame. */
    static final class FrameStats {
        int calls;
        int lightingUpdates;
        long lightingNanos;
        int published;  // bit i: player i published in this frame
        int answers;
        int answersDiffering;
        long hash;
    }

    final Recording recording;
    final Planner.Plan plan;
    final int[] frameOf;
    final int frames;
    final ReplayScene scene = new ReplayScene();

    long recordedHash;
    long answerHash;
    int calls;
    int queries;
    int lightingUpdates;
    long lightingNanos;
    int answersDiffering;
    int exceptionsDiffering;
    int handOversDiffering;
    int lightingDiffering;
    int timingDiffering;
    final List<String> notes = new ArrayList<>();
    final FrameStats[] perFrame;

    // What the replay knows of the players: which lighting update will light them.
    private final int[] slot = new int[4];
    private final int[] width = new int[4];
    private final int[] height = new int[4];
    private final boolean[] hasPlayer = new boolean[4];
    private int open = -1;
    private final Map<Integer, int[]> arrays = new HashMap<>();
    private final Answer[] answers;
    private int frame;

    private static final class Answer {
        boolean threw;
        int kind;
        int value;
        boolean hasSquare;
        int squareHash;
    }

    Replayer(Recording recording) {
        this.recording = recording;
        this.plan = new Planner(recording).plan();
        this.frameOf = Frames.of(recording);
        this.frames = frameOf[recording.calls.size()];
        // The last entry: the calls after the last frame (destroy, say).
        this.perFrame = new FrameStats[frames + 1];
        for (int f = 0; f <= frames; f++) perFrame[f] = new FrameStats();
        this.answers = new Answer[recording.calls.size()];
    }

    /** Frames in the recording. */
    int frames() {
        return frames;
    }

    /** Updates the planner ran before others to follow a lighting update. */
    int updatesMoved() {
        return plan.moved;
    }

    /** True when every recorded outcome was followed and every answer matched. */
    boolean reproduced() {
        return answerHash == recordedHash && answersDiffering == 0 && exceptionsDiffering == 0
                && handOversDiffering == 0 && lightingDiffering == 0;
    }

    void run(Listener listener) throws IOException {
        recordedHash = recording.answerHash();
        for (int pos = 0; pos <= plan.order.size(); pos++) {
            for (Call lighting : plan.lightingBefore.get(pos)) runLighting(lighting, listener);
            if (pos == plan.order.size()) break;
            Call c = plan.order.get(pos);
            while (frame < frameOf[c.index]) listener.frameEnded(frame++);
            replayMain(c, listener);
        }
        while (frame < frames) listener.frameEnded(frame++);
        Recording.AnswerHash total = new Recording.AnswerHash();
        Recording.AnswerHash[] byFrame = new Recording.AnswerHash[frames + 1];
        for (int f = 0; f <= frames; f++) byFrame[f] = new Recording.AnswerHash();
        for (Call c : recording.calls) {
            Answer a = answers[c.index];
            if (a == null) continue;
            Recording.AnswerHash h = byFrame[frameOf[c.index]];
            for (Recording.AnswerHash into : new Recording.AnswerHash[] {total, h}) {
                if (a.threw) {
                    into.threw(c.method, a.kind);
                } else {
                    into.answered(c.method, a.value, a.hasSquare, a.squareHash);
                }
            }
        }
        answerHash = total.value();
        for (int f = 0; f <= frames; f++) perFrame[f].hash = byFrame[f].value();
    }

    private void note(Call c, String what) {
        if (notes.size() < 20) notes.add("call " + c.seq + " " + c.describe() + ": " + what);
    }

    private int pendingSet() {
        int set = 0;
        for (int k = 0; k < 4; k++) {
            if (slot[k] == Planner.PENDING) set |= 1 << k;
        }
        return set;
    }

    private static String players(int set) {
        StringBuilder text = new StringBuilder("{");
        for (int k = 0; k < 4; k++) {
            if ((set >> k & 1) != 0) text.append(text.length() > 1 ? "," : "").append(k);
        }
        return text.append('}').toString();
    }

    private void runLighting(Call c, Listener listener) {
        calls += c.count;
        int lit = pendingSet();
        if (c.finished == 0 && lit != 0) {
            lightingDiffering++;
            note(c, "lit no player when recorded; here players " + players(lit) + " wait, so it is left out");
            return;
        }
        long start = System.nanoTime();
        Throwable thrown = null;
        try {
            LightingJNI.DoLightingUpdateNew(c.time);
        } catch (RuntimeException | OutOfMemoryError e) {
            thrown = e;
        }
        long nanos = System.nanoTime() - start;
        checkThrown(c, thrown);
        lightingUpdates++;
        lightingNanos += nanos;
        FrameStats stats = perFrame[frame];
        stats.lightingUpdates++;
        stats.lightingNanos += nanos;
        for (int k = 0; k < 4; k++) {
            if ((lit >> k & 1) != 0) slot[k] = Planner.READY;
        }
        if (lit != c.finished) {
            lightingDiffering++;
            note(c, "lit players " + players(lit) + ", recorded " + players(c.finished));
        }
        listener.lighting(c, frame, nanos);
    }

    private static int kindOf(Throwable t) {
        if (t instanceof IllegalArgumentException) return Recording.ILLEGAL_ARGUMENT;
        if (t instanceof IllegalStateException) return Recording.ILLEGAL_STATE;
        if (t instanceof OutOfMemoryError) return Recording.OUT_OF_MEMORY;
        return Recording.OTHER;
    }

    /** Compares what a call threw with the recording. */
    private void checkThrown(Call c, Throwable t) {
        boolean same = t == null ? !c.threw
                : c.threw && kindOf(t) == c.thrown && String.valueOf(t.getMessage()).equals(c.message);
        if (!same) {
            exceptionsDiffering++;
            note(c, "threw " + (t == null ? "nothing" : t.toString()) + ", recorded "
                    + (c.threw ? "\"" + c.message + "\"" : "nothing"));
        }
    }

    private int[] array(int length) {
        if (length < 0) return null;
        int[] a = arrays.get(length);
        if (a == null) arrays.put(length, a = new int[length]);
        return a;
    }

    private void replayMain(Call c, Listener listener) {
        calls++;
        perFrame[frame].calls++;
        int updating = open;
        int counterBefore = 0;
        if (c.method == Recording.STATE_END_UPDATE && updating >= 0) {
            counterBefore = LightingJNI.stateUpdateCounter(updating);
        }
        int[] out = c.method == Recording.GET_SQUARE_LIGHTING ? array(c.args[4]) : null;
        int value = 0;
        Throwable thrown = null;
        try {
            value = invoke(c, out);
        } catch (RuntimeException | OutOfMemoryError e) {
            thrown = e;
        }
        checkThrown(c, thrown);
        boolean threw = thrown != null;
        scene.follow(c, threw);

        switch (c.method) {
            case Recording.STATE_BEGIN_UPDATE:
                if (!threw) begin(c.args[0], c.args[3], c.args[4]);
                break;
            case Recording.PLAYER_SET:
                if (!threw && open >= 0) hasPlayer[open] = true;
                break;
            case Recording.STATE_END_UPDATE:
                if (!threw && updating >= 0) endUpdate(c, updating, counterBefore, listener);
                open = -1;
                break;
            case Recording.DESTROY:
                for (int k = 0; k < 4; k++) slot[k] = Planner.EMPTY;
                open = -1;
                break;
            case Recording.WAITING_FOR_MAIN:
                if ((value != 0) != (c.result != 0)) timingDiffering++;
                break;
            default:
                break;
        }
        if (!Recording.isHashedQuery(c.method)) return;
        queries++;
        perFrame[frame].answers++;
        Answer a = new Answer();
        a.threw = threw;
        a.kind = kindOf(thrown);
        a.value = Recording.answerValue(c.method, value);
        a.hasSquare = c.method == Recording.GET_SQUARE_LIGHTING && !threw && value != 0 && out != null;
        a.squareHash = a.hasSquare ? Recording.squareHash(out) : 0;
        answers[c.index] = a;
        if (!threw && !c.threw && (a.value != Recording.answerValue(c.method, c.result)
                || a.hasSquare != c.hasSquareHash || a.hasSquare && a.squareHash != c.squareHash)) {
            answersDiffering++;
            perFrame[frame].answersDiffering++;
            note(c, "answered differently");
        }
    }

    private void begin(int index, int w, int h) {
        if (index < 0 || index > 3) return;
        if (slot[index] == Planner.EMPTY || width[index] != w || height[index] != h) {
            slot[index] = Planner.UNSTARTED;
            hasPlayer[index] = false;
            width[index] = w;
            height[index] = h;
        }
        open = index;
    }

    private void endUpdate(Call c, int index, int counterBefore, Listener listener) {
        int done = Recording.WAITED;
        if (LightingJNI.stateUpdateCounter(index) != counterBefore) {
            done = Recording.PUBLISHED;
        } else if (slot[index] == Planner.UNSTARTED && hasPlayer[index]) {
            done = Recording.STARTED;
        }
        if (done != Recording.WAITED) {
            slot[index] = Planner.PENDING;
            scene.handedOver(index, done == Recording.PUBLISHED);
        }
        if (done == Recording.PUBLISHED) {
            perFrame[frame].published |= 1 << index;
            listener.published(frame, index);
        }
        if (done != c.handOver) {
            String[] names = {"waited", "started", "published"};
            handOversDiffering++;
            note(c, "player " + index + " " + names[done] + ", recorded " + names[c.handOver % 3]);
        }
    }

    /** Makes the recorded call; returns its result as the recording keeps it. */
    private static int invoke(Call c, int[] out) {
        int[] a = c.args;
        switch (c.method) {
            case Recording.WAITING_FOR_MAIN:
                return LightingJNI.WaitingForMain() ? 1 : 0;
            case Recording.ADD_LIGHT:
                LightingJNI.addLight(a[0], a[1], a[2], a[3], a[4], c.floatArg(5), c.floatArg(6), c.floatArg(7), a[8],
                        c.boolArg(9));
                return 0;
            case Recording.ADD_ROOM_LIGHT:
                LightingJNI.addRoomLight(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], c.boolArg(8));
                return 0;
            case Recording.ADD_TEMP_LIGHT:
                LightingJNI.addTempLight(a[0], a[1], a[2], a[3], a[4], c.floatArg(5), c.floatArg(6), c.floatArg(7),
                        a[8]);
                return 0;
            case Recording.CHUNK_BEGIN_UPDATE:
                LightingJNI.chunkBeginUpdate(a[0], a[1]);
                return 0;
            case Recording.CHUNK_END_UPDATE:
                LightingJNI.chunkEndUpdate();
                return 0;
            case Recording.CHUNK_LIGHTING_DONE:
                return LightingJNI.chunkLightingDone(a[0], a[1]) ? 1 : 0;
            case Recording.CONFIGURE:
                LightingJNI.configure(c.floatArg(0));
                return 0;
            case Recording.DESTROY:
                LightingJNI.destroy();
                return 0;
            case Recording.GET_CAN_SEE:
                return LightingJNI.getCanSee(a[0], a[1], a[2], a[3]) ? 1 : 0;
            case Recording.GET_COULD_SEE:
                return LightingJNI.getCouldSee(a[0], a[1], a[2], a[3]) ? 1 : 0;
            case Recording.GET_DARK_MULTI:
                return Float.floatToRawIntBits(LightingJNI.getDarkMulti(a[0], a[1], a[2], a[3]));
            case Recording.GET_LIGHT_INFO:
                return Float.floatToRawIntBits(LightingJNI.getLightInfo(a[0], a[1], a[2], a[3], a[4]));
            case Recording.GET_SEEN:
                return LightingJNI.getSeen(a[0], a[1], a[2], a[3]) ? 1 : 0;
            case Recording.GET_SQUARE_LIGHTING:
                return LightingJNI.getSquareLighting(a[0], a[1], a[2], a[3], out) ? 1 : 0;
            case Recording.GET_TARGET_DARK_MULTI:
                return Float.floatToRawIntBits(LightingJNI.getTargetDarkMulti(a[0], a[1], a[2], a[3]));
            case Recording.GET_VERT_LIGHT:
                return LightingJNI.getVertLight(a[0], a[1], a[2], a[3], a[4]);
            case Recording.PLAYER_SET:
                LightingJNI.playerSet(c.floatArg(0), c.floatArg(1), c.floatArg(2), c.floatArg(3), c.floatArg(4),
                        c.boolArg(5), c.boolArg(6), c.boolArg(7), c.boolArg(8), c.floatArg(9), c.floatArg(10),
                        c.floatArg(11));
                return 0;
            case Recording.REMOVE_LIGHT:
                LightingJNI.removeLight(a[0]);
                return 0;
            case Recording.REMOVE_ROOM_LIGHT:
                LightingJNI.removeRoomLight(a[0]);
                return 0;
            case Recording.REMOVE_TORCH:
                LightingJNI.removeTorch(a[0]);
                return 0;
            case Recording.SCROLL_DOWN:
                LightingJNI.scrollDown(a[0]);
                return 0;
            case Recording.SCROLL_LEFT:
                LightingJNI.scrollLeft(a[0]);
                return 0;
            case Recording.SCROLL_RIGHT:
                LightingJNI.scrollRight(a[0]);
                return 0;
            case Recording.SCROLL_UP:
                LightingJNI.scrollUp(a[0]);
                return 0;
            case Recording.SET_LIGHT_ACTIVE:
                LightingJNI.setLightActive(a[0], c.boolArg(1));
                return 0;
            case Recording.SET_LIGHT_COLOR:
                LightingJNI.setLightColor(a[0], c.floatArg(1), c.floatArg(2), c.floatArg(3));
                return 0;
            case Recording.SET_ROOM_LIGHT_ACTIVE:
                LightingJNI.setRoomLightActive(a[0], c.boolArg(1));
                return 0;
            case Recording.SQUARE_ADD_CURTAIN:
                LightingJNI.squareAddCurtain(a[0], c.boolArg(1));
                return 0;
            case Recording.SQUARE_ADD_DOOR:
                LightingJNI.squareAddDoor(c.boolArg(0), c.boolArg(1), c.boolArg(2));
                return 0;
            case Recording.SQUARE_ADD_THUMPABLE:
                LightingJNI.squareAddThumpable(c.boolArg(0), c.boolArg(1), c.boolArg(2), c.boolArg(3));
                return 0;
            case Recording.SQUARE_ADD_WINDOW:
                LightingJNI.squareAddWindow(c.boolArg(0), c.boolArg(1), c.boolArg(2));
                return 0;
            case Recording.SQUARE_BEGIN_UPDATE:
                LightingJNI.squareBeginUpdate(a[0], a[1], a[2]);
                return 0;
            case Recording.SQUARE_END_UPDATE:
                LightingJNI.squareEndUpdate();
                return 0;
            case Recording.SQUARE_SET:
                LightingJNI.squareSet(c.boolArg(0), c.boolArg(1), c.boolArg(2), c.boolArg(3), c.boolArg(4), a[5], a[6],
                        a[7]);
                return 0;
            case Recording.SQUARE_SET_NULL:
                LightingJNI.squareSetNull(a[0], a[1], a[2]);
                return 0;
            case Recording.STATE_BEGIN_UPDATE:
                LightingJNI.stateBeginUpdate(a[0], a[1], a[2], a[3], a[4]);
                return 0;
            case Recording.STATE_END_FRAME:
                LightingJNI.stateEndFrame(c.floatArg(0), c.floatArg(1), c.floatArg(2), c.floatArg(3), c.floatArg(4),
                        c.floatArg(5), c.floatArg(6), c.boolArg(7), c.floatArg(8));
                return 0;
            case Recording.STATE_END_UPDATE:
                LightingJNI.stateEndUpdate();
                return 0;
            case Recording.STATE_UPDATE_COUNTER:
                return LightingJNI.stateUpdateCounter(a[0]);
            case Recording.TELEPORT:
                LightingJNI.teleport(a[0], a[1], a[2]);
                return 0;
            case Recording.UPDATE_TORCH:
                LightingJNI.updateTorch(a[0], c.floatArg(1), c.floatArg(2), c.floatArg(3), c.floatArg(4),
                        c.floatArg(5), c.floatArg(6), c.floatArg(7), c.boolArg(8), c.floatArg(9), a[10]);
                return 0;
            default:
                return 0;
        }
    }
}
