package varrow.iso.replay;

import java.util.List;
import varrow.iso.replay.Recording.Call;

/**
 * Cuts a recording into the game's frames. A frame is one round of the players' updates that end
 * a frame (those with stateEndFrame), player indices rising, with the reading and waiting calls
 * after it (queries, stateUpdateCounter, WaitingForMain, empty updates); the first call after
 * those that changes anything (a light, say) begins the next frame. Everything before the first
 * round belongs to frame 0; the changes after the last frame (destroy, say) to an extra frame
 * numbered as the count of frames.
 */
final class Frames {
    private Frames() {}

    /**
     * frameOf[call.index] for every call (a lighting update: the frame its record falls in), and
     * the count of frames last.
     */
    static int[] of(Recording r) {
        List<Call> calls = r.calls;
        int n = calls.size();
        int[] frameOf = new int[n + 1];
        // Updates that end a frame: where each begins and ends, and whose it is.
        int round = 0;
        int lastPlayer = Integer.MAX_VALUE;
        int lastEnd = -1;       // the end of the latest update that ended a frame
        int[] begins = new int[n + 1];
        int beginCount = 0;
        int open = -1;
        int openAt = -1;
        boolean framed = false;
        for (int i = 0; i < n; i++) {
            Call c = calls.get(i);
            if (c.threw) continue;
            if (c.method == Recording.STATE_BEGIN_UPDATE) {
                open = c.args[0];
                openAt = i;
                framed = false;
            } else if (c.method == Recording.STATE_END_FRAME) {
                framed = true;
            } else if (c.method == Recording.STATE_END_UPDATE && open >= 0) {
                if (framed) {
                    if (lastEnd >= 0 && open <= lastPlayer) {
                        begins[beginCount++] = firstChange(calls, lastEnd + 1, openAt);
                        round++;
                    }
                    lastPlayer = open;
                    lastEnd = i;
                }
                open = -1;
            }
        }
        if (lastEnd >= 0) begins[beginCount++] = firstChange(calls, lastEnd + 1, n);
        int frame = 0;
        int next = 0;
        for (int i = 0; i < n; i++) {
            while (next < beginCount && begins[next] <= i) {
                frame++;
                next++;
            }
            frameOf[i] = frame;
        }
        frameOf[n] = Math.max(1, round + 1);
        return frameOf;
    }

    /** The first call in [from, limit] that is not a reading or waiting call. */
    private static int firstChange(List<Call> calls, int from, int limit) {
        for (int i = from; i < limit; i++) {
            Call c = calls.get(i);
            if (c.isLighting() || c.method == Recording.WAITING_FOR_MAIN || Recording.isHashedQuery(c.method)) continue;
            if (c.method == Recording.STATE_BEGIN_UPDATE && next(calls, i) == Recording.STATE_END_UPDATE) {
                i = nextIndex(calls, i);  // an empty update: waiting for results
                continue;
            }
            return i;
        }
        return limit;
    }

    private static int nextIndex(List<Call> calls, int i) {
        for (int k = i + 1; k < calls.size(); k++) {
            if (!calls.get(k).isLighting()) return k;
        }
        return calls.size();
    }

    private static int next(List<Call> calls, int i) {
        int k = nextIndex(calls, i);
        return k < calls.size() ? calls.get(k).method : -1;
    }
}
