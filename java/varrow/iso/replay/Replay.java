package varrow.iso.replay;

import java.io.File;
import java.io.IOException;
import java.io.PrintStream;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.LinkedHashSet;
import java.util.List;
import java.util.Locale;
import java.util.Set;
import varrow.iso.LightingJNI;
import varrow.iso.pictures.PictureScene;
import varrow.iso.pictures.Pictures;
import varrow.iso.replay.Recording.Call;

/**
 * lumetra-replay: replays a recording the library made (LUMETRA_RECORD) through the library on
 * one thread and reports, per frame, the calls, the lighting updates and their time, the
 * publications and the hash of every answer; it can draw the demo's pictures of chosen frames,
 * print one square after each publication, and time the lighting updates. The release jar runs
 * it: {@code java -jar lumetra-<version>.jar RECORDING [options]}.
 */
public final class Replay {
    private Replay() {}

    private static final String USAGE = String.join("\n",
            "usage: java -jar lumetra-<version>.jar RECORDING [options]   (the release jar)",
            "       scripts/lumetra-replay RECORDING [options]            (a checkout: builds what it needs)",
            "",
            "Replays a recording the library made (LUMETRA_RECORD=<file> when it was loaded) through the",
            "library on one thread: every call in the recorded order, each lighting update where the",
            "recorded hand-overs put it. Reports per frame the calls, the lighting updates and their time,",
            "the players that published and the hash of every query's answer, and whether every call",
            "returned, threw and handed over as it did when recorded (exit status 0 if so, 1 if not).",
            "",
            "  --pictures DIR    write the demo's light and sight pictures of chosen frames into DIR",
            "  --frames LIST     frames to draw, e.g. 1,24,47 (default: six spread over the run, as the demo)",
            "  --players LIST    players to draw, e.g. 0,1 (default: every player that published)",
            "  --square-px N     picture size: pixels per square, 3 to 32 (default 10)",
            "  --square X,Y,Z    print the 43 ints of square (X,Y,Z) after each publication",
            "  --bench N         replay N times (2 to 1000) and time the lighting updates: the fastest run",
            "                    of each update counts",
            "  --expect HASH     also fail unless the answers hash to HASH (16 hex digits)",
            "  --quiet           print the summary only",
            "  --help            this text");

    static final class Options {
        File recording;
        File pictures;
        Set<Integer> frames;
        Set<Integer> players;
        int squarePx = 10;
        int[] square;
        int bench = 1;
        String expect;
        boolean quiet;
    }

    public static void main(String[] args) throws IOException {
        Options o;
        try {
            o = parse(args);
        } catch (IllegalArgumentException e) {
            System.err.println("lumetra-replay: " + e.getMessage());
            System.err.println(USAGE);
            System.exit(2);
            return;
        }
        if (o == null) {
            System.out.println(USAGE);
            return;
        }
        // The library records whenever LUMETRA_RECORD is set: into the recording being replayed,
        // it would replace it.
        String recordingInto = System.getenv("LUMETRA_RECORD");
        if (recordingInto != null && !recordingInto.isEmpty()) {
            File into = new File(recordingInto);
            if (into.exists() && into.getCanonicalFile().equals(o.recording.getCanonicalFile())) {
                System.err.println("lumetra-replay: LUMETRA_RECORD names the recording to replay, which the library"
                        + " would replace: unset it");
                System.exit(2);
                return;
            }
            System.err.println("lumetra-replay: note: LUMETRA_RECORD is set, so the library records this replay into "
                    + recordingInto);
        }
        Recording recording;
        try {
            recording = Recording.read(o.recording.toPath());
        } catch (IOException e) {
            System.err.println("lumetra-replay: " + o.recording + ": " + e.getMessage());
            System.exit(2);
            return;
        }
        System.exit(run(recording, o, System.out) ? 0 : 1);
    }

    static Options parse(String[] args) {
        Options o = new Options();
        for (int i = 0; i < args.length; i++) {
            String a = args[i];
            if (a.equals("--help") || a.equals("-h")) return null;
            if (a.equals("--quiet")) {
                o.quiet = true;
                continue;
            }
            if (!a.startsWith("--")) {
                if (o.recording != null) throw new IllegalArgumentException("one recording at a time: " + a);
                o.recording = new File(a);
                continue;
            }
            if (i + 1 >= args.length) throw new IllegalArgumentException("missing value after " + a);
            String v = args[++i];
            switch (a) {
                case "--pictures": o.pictures = new File(v); break;
                case "--frames": o.frames = numbers(a, v, 0, Integer.MAX_VALUE); break;
                case "--players": o.players = numbers(a, v, 0, 3); break;
                case "--square-px": o.squarePx = first(numbers(a, v, 3, 32)); break;
                case "--square": o.square = square(v); break;
                case "--bench": o.bench = first(numbers(a, v, 2, 1000)); break;
                case "--expect":
                    if (!v.matches("[0-9a-fA-F]{16}")) throw new IllegalArgumentException("--expect takes 16 hex digits");
                    o.expect = v.toLowerCase(Locale.ROOT);
                    break;
                default: throw new IllegalArgumentException("unknown option " + a);
            }
        }
        if (o.recording == null) throw new IllegalArgumentException("which recording?");
        return o;
    }

    private static int first(Set<Integer> values) {
        if (values.size() != 1) throw new IllegalArgumentException("one number expected");
        return values.iterator().next();
    }

    private static Set<Integer> numbers(String option, String text, int min, int max) {
        Set<Integer> result = new LinkedHashSet<>();
        for (String part : text.split(",")) {
            try {
                int n = Integer.parseInt(part.trim());
                if (n >= min && n <= max) {
                    result.add(n);
                    continue;
                }
            } catch (NumberFormatException e) {
                // reported below
            }
            throw new IllegalArgumentException(option + " takes numbers from " + min + " to " + max + ": " + text);
        }
        return result;
    }

    private static int[] square(String text) {
        String[] parts = text.split(",");
        if (parts.length == 3) {
            try {
                return new int[] {Integer.parseInt(parts[0].trim()), Integer.parseInt(parts[1].trim()),
                    Integer.parseInt(parts[2].trim())};
            } catch (NumberFormatException e) {
                // reported below
            }
        }
        throw new IllegalArgumentException("--square takes X,Y,Z: " + text);
    }

    private static String hex(long v) {
        return String.format("%016x", v);
    }

    /** Replays `recording` as the options say; true when it reproduced the recorded session. */
    static boolean run(Recording recording, Options o, PrintStream out) throws IOException {
        Replayer replay = new Replayer(recording);
        Set<Integer> pictureFrames = o.frames != null ? o.frames
                : new LinkedHashSet<>(Pictures.pictureFrames(replay.frames(), 6));
        List<Pictures.Picture> pictures = new ArrayList<>();
        List<Long> lightingNanos = new ArrayList<>();
        if (o.pictures != null && !o.pictures.isDirectory() && !o.pictures.mkdirs()) {
            throw new IOException("cannot create " + o.pictures);
        }
        header(recording, out);
        replay.run(new Replayer.Listener() {
            @Override
            public void lighting(Call c, int frame, long nanos) {
                lightingNanos.add(nanos);
            }

            @Override
            public void published(int frame, int player) {
                if (o.square == null) return;
                int[] values = new int[43];
                int[] s = o.square;
                boolean inside = LightingJNI.getSquareLighting(player, s[0], s[1], s[2], values);
                out.printf(Locale.ROOT, "frame %d player %d square (%d,%d,%d): %s%n", frame, player, s[0], s[1],
                        s[2], inside ? Arrays.toString(values) : "outside the published results");
            }

            @Override
            public void frameEnded(int frame) throws IOException {
                if (o.pictures == null || !pictureFrames.contains(frame)) return;
                Replayer.FrameStats stats = replay.perFrame[frame];
                for (int p = 0; p < 4; p++) {
                    if ((stats.published >> p & 1) == 0 || o.players != null && !o.players.contains(p)) continue;
                    PictureScene.Player pose = replay.scene.published(p);
                    if (pose == null) continue;
                    int[] w = replay.scene.publishedWindow(p);
                    Pictures.View view = new Pictures.View(frame, replay.frames(), pose, w[0], w[1], w[2], w[3],
                            replay.scene.levelsInUse(p), Pictures.skyLabel(replay.scene.daylight()));
                    pictures.add(Pictures.write(o.pictures, view, replay.scene, o.squarePx));
                }
            }
        });
        if (!o.quiet) frameTable(replay, out);
        long[] fastest = null;
        if (o.bench > 1) fastest = bench(recording, o.bench, lightingNanos);
        summary(recording, replay, out);
        if (fastest != null) benchSummary(replay, fastest, o.bench, out);
        if (o.pictures != null) {
            File sheet = pictures.isEmpty() ? null : Pictures.writeContactSheet(o.pictures, pictures);
            out.printf(Locale.ROOT, "  pictures: %d in %s%s%n", pictures.size(), o.pictures.getPath(),
                    sheet == null ? " (no player published in the frames asked for)" : ", contact sheet " + sheet.getPath());
        }
        boolean ok = replay.reproduced();
        if (o.expect != null && !o.expect.equals(hex(replay.answerHash))) {
            out.printf(Locale.ROOT, "  the answers hash to %s, expected %s%n", hex(replay.answerHash), o.expect);
            ok = false;
        }
        return ok;
    }

    private static void header(Recording r, PrintStream out) {
        out.printf(Locale.ROOT, "lumetra-replay: format %d, %s %s (%s), recorded %s%n", r.version,
                r.header.getOrDefault("library", "?"), r.header.getOrDefault("version", "?"),
                r.header.getOrDefault("build", "?"), r.header.getOrDefault("started", "?"));
    }

    private static void frameTable(Replayer replay, PrintStream out) {
        out.println("frame    calls  lighting         published  answers  answer hash");
        for (int f = 0; f <= replay.frames(); f++) {
            Replayer.FrameStats s = replay.perFrame[f];
            if (f == replay.frames() && s.calls == 0 && s.lightingUpdates == 0) break;
            StringBuilder published = new StringBuilder();
            for (int p = 0; p < 4; p++) {
                if ((s.published >> p & 1) != 0) published.append(published.length() > 0 ? "," : "").append('p').append(p);
            }
            out.printf(Locale.ROOT, "%5s %8d %3d %8.2f ms  %-10s %7d  %s%s%n",
                    f == replay.frames() ? "after" : String.valueOf(f), s.calls, s.lightingUpdates,
                    s.lightingNanos / 1e6, published.length() == 0 ? "-" : published, s.answers, hex(s.hash),
                    s.answersDiffering > 0 ? "  (" + s.answersDiffering + " differ)" : "");
        }
    }

    private static void summary(Recording r, Replayer replay, PrintStream out) {
        out.printf(Locale.ROOT, "  %d calls on %d thread(s) in %d frames; %s%n", replay.calls, r.threads,
                replay.frames(), r.ended ? "the recording ended: " + Recording.END_REASONS[Math.min(3, r.endReason)]
                        : r.cutShort ? "the recording was cut short (the process died while writing)"
                        : "the recording has no end (the process died, or it is still being written)");
        out.printf(Locale.ROOT, "  lighting: %d updates, %.1f ms; %d update(s) replayed before another's to follow the"
                + " hand-overs%n", replay.lightingUpdates, replay.lightingNanos / 1e6, replay.updatesMoved());
        out.printf(Locale.ROOT, "  answers: %d, hash %s, recorded %s%s%n", replay.queries, hex(replay.answerHash),
                hex(replay.recordedHash), replay.answersDiffering == 0 ? "" : "; " + replay.answersDiffering + " differ");
        if (replay.timingDiffering > 0) {
            out.printf(Locale.ROOT, "  WaitingForMain answered otherwise %d time(s) (it tells how far the lighting"
                    + " thread had got)%n", replay.timingDiffering);
        }
        if (replay.reproduced()) {
            out.println("  reproduced: every call returned, threw and handed over as recorded");
        } else {
            out.printf(Locale.ROOT, "  NOT reproduced: %d answers, %d exceptions, %d hand-overs and %d lighting"
                    + " updates differ%n", replay.answersDiffering, replay.exceptionsDiffering,
                    replay.handOversDiffering, replay.lightingDiffering);
            for (String note : replay.notes) out.println("    " + note);
        }
    }

    /**
     * Replays the recording again, `runs - 1` times after the first run, each time from a destroyed
     * library (the fade rate set back to its default), and returns the fastest time of each lighting
     * update.
     */
    private static long[] bench(Recording recording, int runs, List<Long> first) throws IOException {
        long[] fastest = new long[first.size()];
        for (int k = 0; k < fastest.length; k++) fastest[k] = first.get(k);
        for (int run = 1; run < runs; run++) {
            LightingJNI.destroy();
            LightingJNI.configure(0.002f);
            int[] next = {0};
            new Replayer(recording).run(new Replayer.Listener() {
                @Override
                public void lighting(Call c, int frame, long nanos) {
                    int k = next[0]++;
                    if (k < fastest.length) fastest[k] = Math.min(fastest[k], nanos);
                }

                @Override
                public void published(int frame, int player) {}

                @Override
                public void frameEnded(int frame) {}
            });
        }
        return fastest;
    }

    private static void benchSummary(Replayer replay, long[] fastest, int runs, PrintStream out) {
        long total = 0;
        List<Long> lit = new ArrayList<>();
        for (long n : fastest) {
            total += n;
            lit.add(n);
        }
        lit.sort(null);
        int n = lit.size();
        out.printf(Locale.ROOT, "  bench: %d runs; the fastest of each of the %d lighting updates: %.1f ms in all,"
                + " median %.3f ms, 90%% %.3f ms, worst %.3f ms%n", runs, n, total / 1e6,
                n == 0 ? 0 : lit.get(n / 2) / 1e6, n == 0 ? 0 : lit.get(Math.min(n - 1, n * 9 / 10)) / 1e6,
                n == 0 ? 0 : lit.get(n - 1) / 1e6);
    }

    /** For tests and tools: replays `path` quietly and returns the answers' hash, or throws. */
    static long answerHash(String path) throws IOException {
        Replayer replay = new Replayer(Recording.read(Paths.get(path)));
        replay.run(new Replayer.Listener() {
            @Override
            public void lighting(Call c, int frame, long nanos) {}

            @Override
            public void published(int frame, int player) {}

            @Override
            public void frameEnded(int frame) {}
        });
        if (!replay.reproduced()) throw new IOException(path + " did not replay as recorded: " + replay.notes);
        return replay.answerHash;
    }
}
