package varrow.iso.replay;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import org.junit.jupiter.api.Test;
import varrow.iso.pictures.PictureScene;
import varrow.iso.replay.Recording.Call;

/**
 * lumetra-replay's parts without the library: where the planner runs each lighting update, how
 * a recording is cut into frames, what the pictures' scene makes of the calls, and the answers'
 * hash, on calls made up here.
 */
class PlannerTest {
    private final List<Call> calls = new ArrayList<>();
    private long seq;

    private Call call(int method, int... args) {
        Call c = new Call();
        c.method = method;
        c.seq = ++seq;
        c.args = args;
        calls.add(c);
        return c;
    }

    /** An update of player p: begin, player, frame (when framed), end with its hand-over. */
    private Call update(int p, boolean framed, int handOver) {
        call(Recording.STATE_BEGIN_UPDATE, p, 0, 0, 3, 3);
        call(Recording.PLAYER_SET, Float.floatToIntBits(15.5f), Float.floatToIntBits(14.5f), 0,
                Float.floatToIntBits(1f), 0, 0, 0, 0, 0, 0, 0, 0);
        if (framed) {
            call(Recording.STATE_END_FRAME, 0, 0, 0, Float.floatToIntBits(0.5f), 0, 0, 0, 0, 0);
        }
        Call end = call(Recording.STATE_END_UPDATE);
        end.handOver = handOver;
        return end;
    }

    private Call lighting(int finished, long length) {
        Call c = call(Recording.DO_LIGHTING_UPDATE_NEW);
        c.finished = finished;
        c.seqEnd = c.seq + length;
        return c;
    }

    @Test
    void aLightingUpdateRunsAfterTheUpdatesThatFoundNoResultsAndBeforeThePublication() {
        update(0, true, Recording.STARTED);          // positions 0-3
        Call l = lighting(1, 100);                   // read the flags here, then ran long
        update(0, true, Recording.WAITED);           // 4-7: its pass had not finished
        Call published = update(0, true, Recording.PUBLISHED);  // 8-11: what it lit
        Call late = lighting(0, 1);                  // nothing waits: runs where it read the flags
        Planner.Plan plan = new Planner(Recording.of(calls)).plan();
        assertEquals(0, plan.moved);
        assertEquals(Arrays.asList(l), plan.lightingBefore.get(8));
        assertEquals(11, plan.order.indexOf(published));
        assertEquals(Arrays.asList(late), plan.lightingBefore.get(plan.order.size()));
    }

    @Test
    void anUpdateMovesWhenTheLightingUpdateReadFlagsAroundAHandOver() {
        update(0, true, Recording.STARTED);
        update(1, true, Recording.STARTED);
        lighting(3, 1);
        update(1, true, Recording.PUBLISHED);  // player 1 waits for a pass
        Call l = lighting(2, 0);               // read player 0 (results waiting), then player 1
        Call z = update(0, true, Recording.PUBLISHED);
        Call read = call(Recording.STATE_UPDATE_COUNTER, 1);
        Call y = update(1, true, Recording.WAITED);  // player 1's pass still running
        l.seqEnd = y.seq + 1;
        Planner.Plan plan = new Planner(Recording.of(calls)).plan();
        assertEquals(1, plan.moved);
        int yAt = plan.order.indexOf(y);
        int zAt = plan.order.indexOf(z);
        assertTrue(plan.order.indexOf(read) < yAt && yAt < zAt - 3, "player 1's read and update before player 0's");
        assertEquals(Arrays.asList(l), plan.lightingBefore.get(yAt + 1));
    }

    @Test
    void aPlayerWhoseUpdateChangesLightsIsNotMoved() {
        update(0, true, Recording.STARTED);
        update(1, true, Recording.STARTED);
        lighting(3, 1);
        update(1, true, Recording.PUBLISHED);
        Call l = lighting(2, 0);
        Call z = update(0, true, Recording.PUBLISHED);
        call(Recording.STATE_BEGIN_UPDATE, 1, 0, 0, 3, 3);
        call(Recording.SET_LIGHT_ACTIVE, 1, 0);  // inside player 1's update: order matters
        Call y = call(Recording.STATE_END_UPDATE);
        y.handOver = Recording.WAITED;
        l.seqEnd = y.seq + 1;
        Planner.Plan plan = new Planner(Recording.of(calls)).plan();
        assertEquals(0, plan.moved);
        assertEquals(Arrays.asList(l), plan.lightingBefore.get(plan.order.indexOf(z)), "before player 0's publication");
    }

    @Test
    void framesAreRoundsOfFramedUpdatesWithTheReadsAfterThem() {
        call(Recording.ADD_LIGHT, 1, 5, 5, 0, 6, 0, 0, 0, 0, 1);
        update(0, true, Recording.STARTED);                     // frame 0
        Call counter = call(Recording.STATE_UPDATE_COUNTER, 0);
        Call torch = call(Recording.UPDATE_TORCH, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);  // frame 1
        update(0, true, Recording.PUBLISHED);
        call(Recording.WAITING_FOR_MAIN);
        call(Recording.STATE_BEGIN_UPDATE, 0, 0, 0, 3, 3);     // waiting: an empty update
        call(Recording.STATE_END_UPDATE);
        update(1, true, Recording.STARTED);                     // same round: player 1 after 0
        Call query = call(Recording.GET_SEEN, 1, 5, 5, 0);
        Call next = call(Recording.STATE_BEGIN_UPDATE, 0, 0, 0, 3, 3);  // frame 2
        call(Recording.PLAYER_SET, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
        call(Recording.STATE_END_FRAME, 0, 0, 0, 0, 0, 0, 0, 0, 0);
        call(Recording.STATE_END_UPDATE);
        Call destroy = call(Recording.DESTROY);                 // after the last frame
        int[] frameOf = Frames.of(Recording.of(calls));
        assertEquals(3, frameOf[calls.size()], "three frames");
        assertEquals(0, frameOf[counter.index]);
        assertEquals(1, frameOf[torch.index]);
        assertEquals(1, frameOf[query.index]);
        assertEquals(2, frameOf[next.index]);
        assertEquals(3, frameOf[destroy.index], "destroy comes after the last frame");
    }

    private static int bool(boolean b) {
        return b ? 1 : 0;
    }

    @Test
    void theScenesWallsDoorsAndPlayersComeFromTheCalls() {
        ReplayScene scene = new ReplayScene();
        call(Recording.STATE_BEGIN_UPDATE, 0, 2, 3, 4, 4);
        call(Recording.CHUNK_BEGIN_UPDATE, 2, 3);
        call(Recording.SQUARE_BEGIN_UPDATE, 1, 1, 0);
        // No wall toward left, up and down; a wall toward the right. Stairs up.
        call(Recording.SQUARE_SET, 1, 1, 0, 1, 1, 0, 1, 2);
        call(Recording.SQUARE_ADD_DOOR, 1, 0, 1);
        call(Recording.SQUARE_ADD_CURTAIN, 0x20, 1);
        call(Recording.SQUARE_END_UPDATE);
        call(Recording.CHUNK_END_UPDATE);
        call(Recording.PLAYER_SET, Float.floatToIntBits(21.5f), Float.floatToIntBits(31.5f), Float.floatToIntBits(1f),
                Float.floatToIntBits(1f), 0, 0, 0, 0, 0, 0, 0, 0);
        call(Recording.STATE_END_UPDATE);
        for (Call c : calls) scene.follow(c, false);
        scene.handedOver(0, false);  // started: the window of its creation
        int started = calls.size();
        call(Recording.SCROLL_RIGHT, 0);
        call(Recording.TELEPORT, 0, 7, 7);
        call(Recording.TELEPORT, 0, 9, 8);  // merged into the first teleport, which keeps its place
        call(Recording.SCROLL_DOWN, 0);
        call(Recording.ADD_LIGHT, 4, 22, 31, 0, 5, Float.floatToIntBits(1f), 0, 0, 0, 1);
        call(Recording.SET_LIGHT_ACTIVE, 4, 0);
        for (Call c : calls.subList(started, calls.size())) scene.follow(c, false);
        assertTrue(scene.exists(21, 31, 0));
        assertFalse(scene.exists(22, 31, 0));
        assertTrue(scene.wallBetween(21, 31, 22, 31, 0), "toward the right");
        assertTrue(scene.wallBetween(22, 31, 21, 31, 0), "the same edge from the other side");
        assertFalse(scene.wallBetween(20, 31, 21, 31, 0));
        assertTrue(scene.isStairs(21, 31, 0));
        assertEquals(1, scene.openings().size());
        PictureScene.Opening door = scene.openings().get(0);
        assertTrue(!door.window && door.upEdge && !door.open && door.seeThrough);
        assertEquals(0x20, scene.curtains().get(0).edge);
        assertEquals(1, scene.lamps().size());
        assertFalse(scene.lamps().get(0).on);

        assertEquals(null, scene.published(0));
        scene.handedOver(0, true);   // published what the start handed over
        assertEquals("(21,31,1)", scene.published(0).square());
        assertEquals(Arrays.asList(20, 30, 40, 40), toList(scene.publishedWindow(0)));
        scene.handedOver(0, true);   // the scrolls and the teleport: right, teleport (9, 8), down
        assertEquals(Arrays.asList(90, 90, 40, 40), toList(scene.publishedWindow(0)));

        call(Recording.CHUNK_BEGIN_UPDATE, 2, 3);  // described again: empty
        scene.follow(calls.get(calls.size() - 1), false);
        assertFalse(scene.exists(21, 31, 0));
        assertEquals(bool(false), bool(scene.isStairs(21, 31, 0)));
    }

    private static List<Integer> toList(int[] values) {
        List<Integer> list = new ArrayList<>();
        for (int v : values) list.add(v);
        return list;
    }

    /** The same answers hash alike in the library's tests (AnswerHashTest). */
    @Test
    void theAnswersHashAsTheLibraryDefinesIt() {
        Recording.AnswerHash hash = new Recording.AnswerHash();
        hash.answered(Recording.GET_SEEN, 1, false, 0);
        hash.answered(Recording.GET_DARK_MULTI, Float.floatToRawIntBits(0.5f), false, 0);
        hash.threw(Recording.GET_DARK_MULTI, Recording.ILLEGAL_STATE);
        int[] out = new int[43];
        int[] answer = {6, 0x102030, 70000, 69999, 1, 2, 3, 4, 5, 6, 7, 8, 1, 9, 10, 11, 0, 5, 0x01FFFFFF};
        System.arraycopy(answer, 0, out, 0, answer.length);
        out[42] = 12345;  // after the answer: not hashed
        assertEquals(0x25d4f2ba, Recording.squareHash(out));
        hash.answered(Recording.GET_SQUARE_LIGHTING, 1, true, Recording.squareHash(out));
        assertEquals(0x27d0a28f0abcedd9L, hash.value());
    }
}
