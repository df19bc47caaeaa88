package varrow.iso.replay;

import java.util.ArrayList;
import java.util.Collections;
import java.util.List;
import varrow.iso.replay.Recording.Call;

/**
 * Decides where each lighting update runs among the main thread's calls, and in which order those
 * run (the same rules as the golden harness's replay, tests/recording_replay.cpp).
 *
 * <p>A lighting update lights exactly the players waiting for a pass. In the recorded session it
 * ran beside the main thread; the replay runs it between two main-thread calls, where:
 * <ul>
 *   <li>it comes after every call that made a player it lit wait for a pass, and after every
 *       stateEndUpdate of such a player that found no results yet;
 *   <li>it comes before the stateEndUpdate that published what it lit, before a call that made a
 *       player it did not light wait (it had read that player's flags already), and before the
 *       calls made after it ended.
 * </ul>
 * It runs at the earliest such place: the pass began when it read the flags.
 *
 * <p>The engine's update reads the players' flags one after the other, so a hand-over may fall
 * between two of them: it lit player 1, whose update then found no results, but not player 0,
 * whom the main thread handed over meanwhile. No place among the calls in their recorded order
 * has exactly player 1 waiting. The planner then runs player 1's update (with the reads of player
 * 1 right before it) before player 0's, when nothing between them depends on the order: player
 * 1's update names no other player and changes no light; the calls it passes name neither player
 * 1 nor create a state, and change no light if it hands over.
 */
final class Planner {
    static final int EMPTY = 0;
    static final int UNSTARTED = 1;
    static final int PENDING = 2;
    static final int READY = 3;

    /** What the replay expects of the four players at some point, following the recorded outcomes. */
    static final class Expected {
        final int[] slot = new int[4];
        final int[] width = new int[4];
        final int[] height = new int[4];
        int open = -1;

        Expected copy() {
            Expected e = new Expected();
            System.arraycopy(slot, 0, e.slot, 0, 4);
            System.arraycopy(width, 0, e.width, 0, 4);
            System.arraycopy(height, 0, e.height, 0, 4);
            e.open = open;
            return e;
        }

        /** Follows main-thread call c; true when it changed which players wait for a pass. */
        boolean follow(Call c) {
            if (c.threw) return false;
            if (c.method == Recording.STATE_BEGIN_UPDATE) {
                int j = c.args[0];
                if (j < 0 || j > 3) return false;
                open = j;
                if (slot[j] != EMPTY && width[j] == c.args[3] && height[j] == c.args[4]) return false;
                slot[j] = UNSTARTED;
                width[j] = c.args[3];
                height[j] = c.args[4];
                return true;
            }
            if (c.method == Recording.STATE_END_UPDATE && open >= 0) {
                int j = open;
                open = -1;
                if (c.handOver == Recording.WAITED) return false;
                slot[j] = PENDING;
                return true;
            }
            if (c.method == Recording.DESTROY) {
                for (int k = 0; k < 4; k++) slot[k] = EMPTY;
                open = -1;
                return true;
            }
            return false;
        }
    }

    /** The main-thread calls in the order they run, and the lighting updates to run before each. */
    static final class Plan {
        final List<Call> order = new ArrayList<>();
        /** lightingBefore.get(p): updates to run before order.get(p); the last entry: after every call. */
        final List<List<Call>> lightingBefore = new ArrayList<>();
        int moved;
    }

    private final Recording recording;
    private final Plan plan = new Plan();

    Planner(Recording recording) {
        this.recording = recording;
    }

    Plan plan() {
        for (Call c : recording.calls) {
            if (!c.isLighting()) plan.order.add(c);
        }
        for (int p = 0; p <= plan.order.size(); p++) plan.lightingBefore.add(new ArrayList<Call>());
        int cur = 0;
        Expected now = new Expected();
        Expected atFloor = now.copy();
        int floor = 0;  // no lighting update runs before this position
        for (Call lighting : recording.calls) {
            if (!lighting.isLighting()) continue;
            while (cur < plan.order.size() && at(cur).seq < lighting.seq) {
                if (step(now, cur)) {
                    atFloor = now.copy();
                    floor = cur + 1;
                }
                cur++;
            }
            int runAt = place(lighting, floor, atFloor);
            plan.lightingBefore.get(runAt).add(lighting);
            // Follow the calls again from the floor: the order may have changed there, and this
            // update now runs at runAt.
            now = atFloor.copy();
            cur = floor;
        }
        return plan;
    }

    private Call at(int p) {
        return plan.order.get(p);
    }

    private boolean step(Expected e, int p) {
        boolean changed = false;
        for (Call lighting : plan.lightingBefore.get(p)) {
            for (int k = 0; k < 4; k++) {
                if ((lighting.finished >> k & 1) != 0 && e.slot[k] == PENDING) e.slot[k] = READY;
            }
            changed = true;
        }
        return e.follow(at(p)) || changed;
    }

    /** lower, lowerEvent, upper: where lighting may run from position `from` on. */
    private int[] bounds(Call lighting, int from, Expected start) {
        Expected e = start.copy();
        int published = 0;  // players whose results from this update were published
        int lower = from;
        int lowerEvent = -1;
        int upper = Integer.MAX_VALUE;
        int p = from;
        for (; p < plan.order.size(); p++) {
            Call c = at(p);
            if (c.seq > lighting.seqEnd || c.method == Recording.DESTROY) break;
            if (c.threw) continue;
            if (c.method != Recording.STATE_END_UPDATE || e.open < 0) {
                e.follow(c);
                continue;
            }
            int j = e.open;
            boolean lit = ((lighting.finished & ~published) >> j & 1) != 0;
            boolean waitsForPass = e.slot[j] == PENDING;
            e.follow(c);
            if (c.handOver == Recording.WAITED) {
                if (lit && waitsForPass) {
                    lower = p + 1;
                    lowerEvent = p;
                }
            } else if (waitsForPass) {
                if (lit) {
                    upper = Math.min(upper, p);  // publishes what this update lit
                    published |= 1 << j;
                }
            } else if (lit) {
                lower = p + 1;
                lowerEvent = p;
            } else {
                upper = Math.min(upper, p);
            }
        }
        return new int[] {lower, lowerEvent, Math.min(upper, p)};
    }

    /** The position of the stateBeginUpdate that opened the update the call at `end` closes. */
    private int updateStart(int end, int from) {
        for (int p = end - 1; p >= from; p--) {
            if (at(p).method == Recording.STATE_BEGIN_UPDATE && !at(p).threw) return p;
        }
        return -1;
    }

    static boolean changesLights(int m) {
        switch (m) {
            case Recording.ADD_LIGHT:
            case Recording.REMOVE_LIGHT:
            case Recording.SET_LIGHT_ACTIVE:
            case Recording.SET_LIGHT_COLOR:
            case Recording.ADD_ROOM_LIGHT:
            case Recording.REMOVE_ROOM_LIGHT:
            case Recording.SET_ROOM_LIGHT_ACTIVE:
            case Recording.ADD_TEMP_LIGHT:
            case Recording.UPDATE_TORCH:
            case Recording.REMOVE_TORCH:
            case Recording.CONFIGURE:
            case Recording.DESTROY:
                return true;
            default:
                return false;
        }
    }

    /** The player a call names by its index, or -1. */
    static int playerOf(Call c) {
        switch (c.method) {
            case Recording.GET_SEEN:
            case Recording.GET_CAN_SEE:
            case Recording.GET_COULD_SEE:
            case Recording.GET_DARK_MULTI:
            case Recording.GET_TARGET_DARK_MULTI:
            case Recording.GET_LIGHT_INFO:
            case Recording.GET_VERT_LIGHT:
            case Recording.GET_SQUARE_LIGHTING:
            case Recording.STATE_UPDATE_COUNTER:
            case Recording.SCROLL_LEFT:
            case Recording.SCROLL_RIGHT:
            case Recording.SCROLL_UP:
            case Recording.SCROLL_DOWN:
            case Recording.TELEPORT:
            case Recording.STATE_BEGIN_UPDATE:
                return c.args[0];
            default:
                return -1;
        }
    }

    /** A call that only reads what player j's state published (or WaitingForMain). */
    private static boolean readsOnly(Call c, int j) {
        if (c.method == Recording.WAITING_FOR_MAIN) return true;
        return Recording.isHashedQuery(c.method) && c.method != Recording.CHUNK_LIGHTING_DONE && playerOf(c) == j;
    }

    private boolean canMove(int start, int end, int to, Expected e) {
        int begin = start;
        while (begin < end && at(begin).method != Recording.STATE_BEGIN_UPDATE) begin++;
        int j = at(begin).args[0];
        if (j < 0 || j > 3 || e.slot[j] == EMPTY) return false;
        if (e.width[j] != at(begin).args[3] || e.height[j] != at(begin).args[4]) return false;
        for (int p = start; p <= end; p++) {
            Call c = at(p);
            if (changesLights(c.method)) return false;
            int named = playerOf(c);
            if (named >= 0 && named != j) return false;
        }
        boolean handsOver = at(end).handOver != Recording.WAITED;
        for (int p = to; p < start; p++) {
            Call c = at(p);
            if (playerOf(c) == j || c.method == Recording.DESTROY) return false;
            if (c.method == Recording.STATE_BEGIN_UPDATE && !c.threw) {
                int k = c.args[0];
                if (k < 0 || k > 3 || e.slot[k] == EMPTY || e.width[k] != c.args[3] || e.height[k] != c.args[4]) {
                    return false;  // creates a state: the moved stateEndFrame would see it
                }
            }
            if (handsOver && changesLights(c.method)) return false;
        }
        return true;
    }

    /** Where lighting runs, from position floor on (e holds there). */
    private int place(Call lighting, int floor, Expected e) {
        for (int attempt = 0; attempt < 8; attempt++) {
            int[] b = bounds(lighting, floor, e);
            int lower = b[0];
            int lowerEvent = b[1];
            int upper = b[2];
            if (lower <= upper) return lower;
            int start = updateStart(lowerEvent, floor);
            int to = updateStart(upper, floor);
            if (start < 0 || to < 0 || to >= start) return upper;
            // Reads of the player right before its update (its counter, say) move with it.
            int j = at(start).args[0];
            while (start > to + 1 && readsOnly(at(start - 1), j)) start--;
            Expected atTo = e.copy();
            for (int p = floor; p < to; p++) atTo.follow(at(p));
            if (!canMove(start, lowerEvent, to, atTo)) return upper;
            Collections.rotate(plan.order.subList(to, lowerEvent + 1), lowerEvent + 1 - start);
            plan.moved++;
        }
        return bounds(lighting, floor, e)[2];
    }
}
