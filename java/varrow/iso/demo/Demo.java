package varrow.iso.demo;

import java.io.File;
import java.io.IOException;
import java.io.PrintWriter;
import java.util.ArrayList;
import java.util.List;
import java.util.Locale;
import varrow.iso.LightingJNI;
import varrow.iso.pictures.Pictures;

/**
 * The lumetra demo: lights a small sample town through the real library, the way a game drives
 * it, and writes what the engine computed as pictures.
 *
 * <p>Two threads, as in a game:
 * <ul>
 *   <li>the lighting thread ({@link LightingThread}) loops {@code DoLightingUpdateNew(System.nanoTime())};
 *   <li>this main thread runs the frames: it changes lights (any time), then for each player
 *       records one update, {@code stateBeginUpdate}, scrolls and chunk rebuilds,
 *       {@code playerSet}, {@code stateEndFrame}, {@code stateEndUpdate} (see {@link PlayerView}),
 *       and reads the results that update published with the {@code get*} queries.
 * </ul>
 * The first player walks along the street into the inn and up its stairs while day turns to night;
 * a second player steps out of the shop halfway through.
 */
public final class Demo {
    private Demo() {}

    /** Frame colour and daylight scalar of one moment between day (t = 0) and night (t = 1). */
    static final class Sky {
        final float red;
        final float green;
        final float blue;
        final float daylight;

        Sky(double t) {
            double x = Math.max(0, Math.min(1, (t - 0.25) / 0.4));
            double day = 1 - x * x * (3 - 2 * x);
            double dusk = 4 * day * (1 - day);  // a warm tint while the sun sets
            red = (float) Math.min(1, 0.22 + 0.78 * day + 0.25 * dusk);
            green = (float) (0.25 + 0.72 * day + 0.05 * dusk);
            blue = (float) Math.max(0, 0.45 + 0.45 * day - 0.10 * dusk);
            daylight = (float) (0.35 + 0.65 * day);
        }

        String label() {
            return Pictures.skyLabel(daylight);
        }
    }

    static final class Options {
        int frames = 120;
        int players = 2;
        File out = new File("demo-output");
        int squarePx = 10;
        int pictures = 6;
        int frameMs = 30;
        boolean settle = System.getenv("LUMETRA_RECORD") != null;
    }

    private static final String USAGE = String.join("\n",
            "usage: java -jar lumetra-demo-<version>.jar [options]        (in the release folder)",
            "       java -Djava.library.path=<dir of liblumetra64.so> -cp <classes> varrow.iso.demo.Demo [options]",
            "",
            "Lights a sample town through the lumetra library with a real lighting thread and writes",
            "PNG pictures of what the engine computed (light and sight per level) and a contact sheet.",
            "",
            "  --frames N      frames to run (default 120, at least 4)",
            "  --players N     1, or 2 for a second player who joins halfway (default 2)",
            "  --out DIR       folder for the pictures and run.tsv (default demo-output)",
            "  --square-px N   picture size: pixels per square, 3 to 32 (default 10)",
            "  --pictures N    pictures per player, spread over the run (default 6)",
            "  --frame-ms N    shortest frame in milliseconds, 0 to run flat out (default 30)",
            "  --settle        let the lighting thread finish each frame's passes before the next frame",
            "                  changes lights (on whenever LUMETRA_RECORD is set: a recording of the run",
            "                  then replays exactly; see docs/recording.md)",
            "  --help          this text");

    public static void main(String[] args) throws Exception {
        Options options;
        try {
            options = parse(args);
        } catch (IllegalArgumentException e) {
            System.err.println(e.getMessage());
            System.err.println(USAGE);
            System.exit(2);
            return;
        }
        if (options == null) {
            System.out.println(USAGE);
            return;
        }
        System.exit(run(options) ? 0 : 1);
    }

    static Options parse(String[] args) {
        Options o = new Options();
        for (int i = 0; i < args.length; i++) {
            String a = args[i];
            if (a.equals("--help") || a.equals("-h")) return null;
            if (a.equals("--settle")) {
                o.settle = true;
                continue;
            }
            if (i + 1 >= args.length) throw new IllegalArgumentException("missing value after " + a);
            String v = args[++i];
            switch (a) {
                case "--frames": o.frames = number(a, v, 4, 100_000); break;
                case "--players": o.players = number(a, v, 1, 2); break;
                case "--out": o.out = new File(v); break;
                case "--square-px": o.squarePx = number(a, v, 3, 32); break;
                case "--pictures": o.pictures = number(a, v, 1, 100); break;
                case "--frame-ms": o.frameMs = number(a, v, 0, 10_000); break;
                default: throw new IllegalArgumentException("unknown option " + a);
            }
        }
        return o;
    }

    private static int number(String option, String value, int min, int max) {
        try {
            int n = Integer.parseInt(value);
            if (n >= min && n <= max) return n;
        } catch (NumberFormatException e) {
            // reported below
        }
        throw new IllegalArgumentException(option + " takes a number from " + min + " to " + max);
    }

    /** Runs the demo; true when every frame after a player's first published results for that player. */
    static boolean run(Options o) throws IOException, InterruptedException {
        prepareOutput(o.out);
        Town town = Town.build();
        List<PlayerView> views = new ArrayList<>();
        views.add(new PlayerView(0, Walk.innVisitor()));
        int joinFrame = o.players > 1 ? o.frames / 2 : Integer.MAX_VALUE;
        List<Integer> pictureFrames = Pictures.pictureFrames(o.frames, o.pictures);
        List<Pictures.Picture> pictures = new ArrayList<>();
        double lightingMsTotal = 0;
        double lightingMsWorst = 0;
        int expected = 0;
        long started = System.nanoTime();

        town.registerLights();  // light-registry calls may come at any time on the main thread
        LightingThread lighting = new LightingThread();
        lighting.start();
        try (PrintWriter log = new PrintWriter(new File(o.out, "run.tsv"), "UTF-8")) {
            log.println("frame\tplayer\tpublished\tcounter\tsquare\tlighting_ms\trelight\tpicture\tlit\tdark");
            for (int frame = 0; frame < o.frames; frame++) {
                // A pass reads torches and light colours while it runs: settled, no pass runs while
                // this frame's script changes them.
                if (o.settle) lighting.settle();
                long frameStart = System.nanoTime();
                double t = frame / (double) (o.frames - 1);
                if (frame == joinFrame) views.add(new PlayerView(1, Walk.shopKeeper()));
                for (PlayerView v : views) {
                    v.pose = v.walk.at(v.index == 0 ? t : (frame - joinFrame) / (double) Math.max(1, o.frames - 1 - joinFrame));
                }

                // Changes to the town and its lights for this frame.
                boolean relight = script(o, frame, town, views) || temporaryLightAlive(o, frame);
                Sky sky = new Sky(t);

                // One update per player; each publishes the results computed from the last frame.
                StringBuilder line = new StringBuilder(String.format(Locale.ROOT, "frame %4d/%d", frame, o.frames));
                List<PlayerView> published = new ArrayList<>();
                for (PlayerView v : views) {
                    if (v.started) expected++;
                    if (v.frame(town, sky, relight)) published.add(v);
                }
                double lightingMs = lighting.takeBusyNanos() / 1e6;
                if (frame > 0) {
                    lightingMsTotal += lightingMs;
                    lightingMsWorst = Math.max(lightingMsWorst, lightingMs);
                }

                // Read what was just published: the progress line, and pictures at chosen frames.
                for (PlayerView v : views) {
                    boolean pub = published.contains(v);
                    line.append(String.format(Locale.ROOT, "  p%d %s%s", v.index,
                            pub ? v.published : "(starts)", pub && v.publishedRelight ? " relight" : ""));
                    Pictures.Picture picture = null;
                    if (pub && pictureFrames.contains(frame)) {
                        picture = Pictures.write(o.out, v.pictureView(frame, o.frames, town, sky.label()),
                                new DemoScene(town, views), o.squarePx);
                        pictures.add(picture);
                    }
                    log.printf(Locale.ROOT, "%d\t%d\t%d\t%d\t%s\t%.3f\t%d\t%s\t%d\t%d%n", frame, v.index, pub ? 1 : 0,
                            LightingJNI.stateUpdateCounter(v.index), v.published, lightingMs, pub && v.publishedRelight ? 1 : 0,
                            picture == null ? "-" : picture.file.getName(),
                            picture == null ? -1 : picture.litSquares, picture == null ? -1 : picture.darkSquares);
                }
                line.append(String.format(Locale.ROOT, "  lighting %.1f ms", lightingMs));
                System.out.println(line);

                long rest = o.frameMs * 1_000_000L - (System.nanoTime() - frameStart);
                if (rest > 0) Thread.sleep(rest / 1_000_000, (int) (rest % 1_000_000));
            }
        } finally {
            lighting.finish();      // stop the lighting thread first ...
            LightingJNI.destroy();  // ... then free every state and light
        }

        File sheet = Pictures.writeContactSheet(o.out, pictures);
        int publications = 0;
        for (PlayerView v : views) publications += v.publications;
        double seconds = (System.nanoTime() - started) / 1e9;
        System.out.printf(Locale.ROOT, "%nlumetra demo: %d frames in %.1f s, %d player(s)%s%n", o.frames, seconds,
                views.size(), views.size() > 1 ? " (player 1 joined at frame " + joinFrame + ")" : "");
        for (PlayerView v : views) {
            System.out.printf(Locale.ROOT, "  player %d: %d publications%n", v.index, v.publications);
        }
        System.out.printf(Locale.ROOT, "  publications: %d of %d frames that could publish%n", publications, expected);
        System.out.printf(Locale.ROOT, "  lighting update: mean %.1f ms, worst %.1f ms per frame%n",
                lightingMsTotal / Math.max(1, o.frames - 1), lightingMsWorst);
        System.out.printf(Locale.ROOT, "  pictures: %d in %s, contact sheet %s%n", pictures.size(),
                o.out.getPath(), sheet.getPath());
        System.out.printf(Locale.ROOT, "  run log (a line per frame and player): %s%n",
                new File(o.out, "run.tsv").getPath());
        String recording = System.getenv("LUMETRA_RECORD");
        if (recording != null) {
            System.out.printf(Locale.ROOT, "  recording: %s (replay it: scripts/lumetra-replay %s --pictures DIR)%n",
                    recording, recording);
        }
        return publications == expected;
    }

    /** Frame of fraction t of the run. */
    private static int at(Options o, double t) {
        return (int) Math.round(t * (o.frames - 1));
    }

    private static boolean temporaryLightAlive(Options o, int frame) {
        int flash = at(o, 0.42);
        return frame >= flash && frame <= flash + flashLife(o) + 1;
    }

    private static int flashLife(Options o) {
        return Math.max(3, o.frames / 12);
    }

    /**
     * What happens in the town at this frame: doors open, lights go on and off, a flash. Returns
     * true when the change needs a full relight (switching a light or rebuilding a lit chunk does;
     * adding or removing a light relights by itself).
     */
    private static boolean script(Options o, int frame, Town town, List<PlayerView> views) {
        boolean relight = false;
        if (frame == at(o, 0.30)) relight |= openDoor(town, views, 23, 41);  // the house's front door
        if (frame == at(o, 0.35)) {
            for (Town.Lamp l : town.lamps) {
                if (!l.on) LightingJNI.setLightActive(l.id, l.on = true);  // street lamps at dusk
            }
            relight |= switchRoom(town, 101, true);
        }
        if (frame == at(o, 0.45)) relight |= switchRoom(town, 102, true);
        if (frame == at(o, 0.42)) {
            LightingJNI.addTempLight(900, 48, 43, 0, 9, 1f, 0.95f, 0.7f, flashLife(o));  // a flash in the street
        }
        if (frame == at(o, 0.60)) relight |= switchRoom(town, 101, false) | switchRoom(town, 103, true);
        if (frame == at(o, 0.65)) {
            for (Town.Curtain c : town.curtains) {
                if (c.x == 70) c.open = false;  // the store's curtain is drawn
            }
            for (PlayerView v : views) v.chunkChanged(7, 5);
            relight = true;
        }
        if (frame == at(o, 0.70)) relight |= switchRoom(town, 204, true) | switchRoom(town, 301, false);
        if (frame == at(o, 0.80)) relight |= switchRoom(town, 203, true);

        for (PlayerView v : views) {
            Walk.Pose p = v.pose;
            // The inn's glass door opens for whoever comes near it.
            if (Math.abs(p.x - 45.5) < 2.5 && Math.abs(p.y - 41) < 2.5) relight |= openDoor(town, views, 45, 41);
            // After dusk every player carries a torch that points where the player walks.
            if (frame >= at(o, 0.40)) {
                LightingJNI.updateTorch(1 + v.index, p.x, p.y, p.z, p.lookX, p.lookY, 8f, 0.8f, true, 0.8f, 0);
            }
        }
        return relight;
    }

    private static boolean openDoor(Town town, List<PlayerView> views, int x, int y) {
        Town.Opening door = town.doorAt(x, y, 0, true);
        if (door.open) return false;
        door.open = true;
        for (PlayerView v : views) v.chunkChanged(x / 10, y / 10);
        return true;
    }

    private static boolean switchRoom(Town town, int lightId, boolean on) {
        town.rooms.get(lightId).lightOn = on;
        LightingJNI.setRoomLightActive(lightId, on);
        return true;
    }

    /** Removes the files an earlier run wrote into the output folder. */
    private static void prepareOutput(File dir) throws IOException {
        if (!dir.isDirectory() && !dir.mkdirs()) throw new IOException("cannot create " + dir);
        File[] old = dir.listFiles((d, name) -> name.matches("frame-\\d+-p\\d\\.png|contact-sheet\\.png|run\\.tsv"));
        if (old != null) {
            for (File f : old) {
                if (!f.delete()) throw new IOException("cannot remove " + f);
            }
        }
    }
}
