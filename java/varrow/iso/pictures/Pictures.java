package varrow.iso.pictures;

import java.awt.Graphics2D;
import java.awt.RenderingHints;
import java.awt.image.BufferedImage;
import java.io.File;
import java.io.IOException;
import java.util.ArrayList;
import java.util.Comparator;
import java.util.List;
import javax.imageio.ImageIO;
import varrow.iso.LightingJNI;

/**
 * Turns one player's published results into a picture, and a run's pictures into a contact
 * sheet. The light panel shades every square with its four corner colours as a renderer would;
 * the sight panel shows what the player can see now, could see if facing it, and has seen before.
 * The results are read from the library ({@link LightingJNI#getSquareLighting}); walls, doors,
 * lamps and players come from a {@link PictureScene}. The demo and lumetra-replay both draw with
 * it.
 */
public final class Pictures {
    private Pictures() {}

    static final int BACKGROUND = 0x181A22;
    static final int NO_SQUARE = 0x22242C;  // between DARK and LIT: neither
    static final int WALL = 0x787884;
    static final int DOOR = 0xB07034;
    static final int GLASS_DOOR = 0xDEBE82;
    static final int WINDOW = 0x5AC8EB;
    static final int CURTAIN = 0xD750AF;
    static final int OPEN_CURTAIN = 0x6B2857;
    static final int TEXT = 0xEBEBF0;
    static final int CAN_SEE = 0xEED676;
    static final int COULD_SEE = 0x4070B0;
    static final int SEEN = 0x5C5C68;
    static final int NEVER_SEEN = 0x000000;
    static final int[] PLAYER = {0xFFFFFF, 0xFF963C, 0x78FFA0, 0xFF78DC};

    /** Squares whose final colour reaches this (in any channel) count as lit in the statistics. */
    public static final int LIT = 48;
    /** Squares whose final colour stays at or below this (in every channel) count as dark. */
    public static final int DARK = 8;

    /** What one picture shows: whose published results, over which window, at which frame. */
    public static final class View {
        final int frame;
        final int frames;
        final PictureScene.Player player;
        final int originX;
        final int originY;
        final int widthSquares;
        final int heightSquares;
        final int levels;
        final String sky;

        /**
         * The results of {@code player} published for the window whose first square is (originX,
         * originY), widthSquares x heightSquares squares on {@code levels} levels, at frame
         * {@code frame} of {@code frames}; {@code sky} names the time of day in the header.
         */
        public View(int frame, int frames, PictureScene.Player player, int originX, int originY, int widthSquares,
                int heightSquares, int levels, String sky) {
            this.frame = frame;
            this.frames = frames;
            this.player = player;
            this.originX = originX;
            this.originY = originY;
            this.widthSquares = widthSquares;
            this.heightSquares = heightSquares;
            this.levels = levels;
            this.sky = sky;
        }
    }

    /**
     * The frames that get pictures: {@code count} frames spread evenly from the first that can
     * publish (frame 1) to the last of {@code frames}.
     */
    public static List<Integer> pictureFrames(int frames, int count) {
        List<Integer> result = new ArrayList<>();
        for (int i = 0; i < count; i++) {
            int f = count == 1 ? frames - 1 : 1 + (int) Math.round(i * (frames - 2) / (double) (count - 1));
            if (!result.contains(f)) result.add(f);
        }
        return result;
    }

    /** "DAY", "DUSK" or "NIGHT" for the daylight scalar the frame passed to stateEndFrame. */
    public static String skyLabel(float daylight) {
        return daylight > 0.9f ? "DAY" : daylight > 0.45f ? "DUSK" : "NIGHT";
    }

    /** The name of the picture of player {@code player} at frame {@code frame}. */
    public static String fileName(int frame, int player) {
        return String.format("frame-%04d-p%d.png", frame, player);
    }

    /** A written picture and what it showed. */
    public static final class Picture {
        public final int frame;
        public final int player;
        public final File file;
        /** Squares whose final colour reaches {@link #LIT} in some channel. */
        public final int litSquares;
        /** Squares whose final colour stays at or below {@link #DARK} in every channel. */
        public final int darkSquares;
        public final BufferedImage image;

        Picture(int frame, int player, File file, int lit, int dark, BufferedImage image) {
            this.frame = frame;
            this.player = player;
            this.file = file;
            this.litSquares = lit;
            this.darkSquares = dark;
            this.image = image;
        }
    }

    /**
     * Draws the published results of one player and writes them as PNG into {@code dir}. Doors,
     * windows, curtains and lamps are drawn level by level, row by row, whatever order the scene
     * lists them in, so that two scenes with the same things give the same picture.
     */
    public static Picture write(File dir, View view, PictureScene scene, int squarePx) throws IOException {
        scene = new Sorted(scene);
        int levels = view.levels;
        int w = view.widthSquares;
        int h = view.heightSquares;
        int x0 = view.originX;
        int y0 = view.originY;
        int index = view.player.index;
        PictureLayout layout = new PictureLayout(w, h, levels, squarePx);
        Canvas c = new Canvas(layout.imageWidth(), layout.imageHeight());
        c.fill(0, 0, c.width, c.height, BACKGROUND);
        PixelFont.draw(c, String.format("FRAME %d/%d  PLAYER %d AT %s  %s", view.frame, view.frames, index,
                view.player.square(), view.sky), PictureLayout.MARGIN, PictureLayout.MARGIN, PictureLayout.TEXT_SCALE,
                TEXT);

        int[] out = new int[43];
        int lit = 0;
        int dark = 0;
        for (int z = 0; z < levels; z++) {
            int top = layout.panelTop(z);
            int captionY = top - PictureLayout.CAPTION + 1;
            PixelFont.draw(c, "LEVEL " + z + " LIGHT", layout.panelLeft(0), captionY, PictureLayout.TEXT_SCALE, TEXT);
            PixelFont.draw(c, "LEVEL " + z + " SIGHT", layout.panelLeft(1), captionY, PictureLayout.TEXT_SCALE, TEXT);
            for (int sy = 0; sy < h; sy++) {
                for (int sx = 0; sx < w; sx++) {
                    int x = x0 + sx;
                    int y = y0 + sy;
                    int px = sx * squarePx;
                    int py = top + sy * squarePx;
                    if (!scene.exists(x, y, z) || !LightingJNI.getSquareLighting(index, x, y, z, out)) {
                        c.fill(layout.panelLeft(0) + px, py, squarePx, squarePx, NO_SQUARE);
                        c.fill(layout.panelLeft(1) + px, py, squarePx, squarePx, NO_SQUARE);
                        continue;
                    }
                    shadeSquare(c, layout.panelLeft(0) + px, py, squarePx, out[4], out[5], out[6], out[7]);
                    c.fill(layout.panelLeft(1) + px, py, squarePx, squarePx, sightColour(out[0]));
                    int colour = out[1];
                    int brightest = Math.max(colour & 0xFF, Math.max(colour >> 8 & 0xFF, colour >> 16 & 0xFF));
                    if (brightest >= LIT) lit++;
                    if (brightest <= DARK) dark++;
                }
            }
            for (int panel = 0; panel < 2; panel++) {
                drawScene(c, scene, layout, panel, z, x0, y0);
            }
        }
        drawLegend(c, layout);
        File file = new File(dir, fileName(view.frame, index));
        ImageIO.write(c.image, "png", file);
        return new Picture(view.frame, index, file, lit, dark, c.image);
    }

    /** A scene with its openings, curtains, lamps and players in drawing order. */
    private static final class Sorted implements PictureScene {
        private final PictureScene scene;
        private final List<Opening> openings;
        private final List<Curtain> curtains;
        private final List<Lamp> lamps;
        private final List<Player> players;

        Sorted(PictureScene scene) {
            this.scene = scene;
            openings = new ArrayList<>(scene.openings());
            openings.sort(Comparator.<Opening>comparingInt(o -> o.z).thenComparingInt(o -> o.y)
                    .thenComparingInt(o -> o.x).thenComparing(o -> o.upEdge));
            curtains = new ArrayList<>(scene.curtains());
            curtains.sort(Comparator.<Curtain>comparingInt(k -> k.z).thenComparingInt(k -> k.y)
                    .thenComparingInt(k -> k.x).thenComparingInt(k -> k.edge));
            lamps = new ArrayList<>(scene.lamps());
            lamps.sort(Comparator.<Lamp>comparingInt(l -> l.z).thenComparingInt(l -> l.y).thenComparingInt(l -> l.x));
            players = new ArrayList<>(scene.players());
            players.sort(Comparator.comparingInt(p -> p.index));
        }

        @Override
        public boolean exists(int x, int y, int z) {
            return scene.exists(x, y, z);
        }

        @Override
        public boolean wallBetween(int ax, int ay, int bx, int by, int z) {
            return scene.wallBetween(ax, ay, bx, by, z);
        }

        @Override
        public boolean isStairs(int x, int y, int z) {
            return scene.isStairs(x, y, z);
        }

        @Override
        public List<Opening> openings() {
            return openings;
        }

        @Override
        public List<Curtain> curtains() {
            return curtains;
        }

        @Override
        public List<Lamp> lamps() {
            return lamps;
        }

        @Override
        public List<Player> players() {
            return players;
        }
    }

    private static int sightColour(int flags) {
        if ((flags & 2) != 0) return CAN_SEE;
        if ((flags & 4) != 0) return COULD_SEE;
        if ((flags & 1) != 0) return SEEN;
        return NEVER_SEEN;
    }

    /**
     * Fills a square with the bilinear blend of its corner colours (up-left, up-right, down-right,
     * down-left), each packed with red in the low byte.
     */
    private static void shadeSquare(Canvas c, int left, int top, int size, int c0, int c1, int c2, int c3) {
        for (int j = 0; j < size; j++) {
            float v = (j + 0.5f) / size;
            for (int i = 0; i < size; i++) {
                float u = (i + 0.5f) / size;
                int rgb = 0;
                for (int shift = 0; shift <= 16; shift += 8) {
                    float upper = (c0 >> shift & 0xFF) * (1 - u) + (c1 >> shift & 0xFF) * u;
                    float lower = (c3 >> shift & 0xFF) * (1 - u) + (c2 >> shift & 0xFF) * u;
                    rgb |= Math.round(upper * (1 - v) + lower * v) << (16 - shift);
                }
                c.set(left + i, top + j, rgb);
            }
        }
    }

    /** Walls, doors, windows, curtains, stairs, lamps and players over one panel of level z. */
    private static void drawScene(Canvas c, PictureScene scene, PictureLayout layout, int panel, int z, int x0,
            int y0) {
        int s = layout.squarePx;
        int left = layout.panelLeft(panel);
        int top = layout.panelTop(z);
        int thin = Math.max(1, s / 6);
        int thick = Math.max(2, s / 4);
        c.clip(left, top, layout.panelWidth(), layout.panelHeight());
        for (int sy = 0; sy <= layout.heightSquares; sy++) {
            for (int sx = 0; sx <= layout.widthSquares; sx++) {
                int x = x0 + sx;
                int y = y0 + sy;
                int px = left + sx * s;
                int py = top + sy * s;
                if (scene.wallBetween(x - 1, y, x, y, z)) c.fill(px - thin / 2, py, thin, s, WALL);
                if (scene.wallBetween(x, y - 1, x, y, z)) c.fill(px, py - thin / 2, s, thin, WALL);
                if (scene.isStairs(x, y, z) || z > 0 && scene.isStairs(x, y, z - 1)) {
                    for (int k = 1; k < 3; k++) c.fill(px, py + k * s / 3, s, 1, WALL);
                }
            }
        }
        for (PictureScene.Opening o : scene.openings()) {
            if (o.z != z) continue;
            // A door swung open stands on the square's other edge.
            boolean alongX = !o.window ? o.upEdge != o.open : o.upEdge;
            int colour = o.window ? WINDOW : o.seeThrough ? GLASS_DOOR : DOOR;
            int px = left + (o.x - x0) * s;
            int py = top + (o.y - y0) * s;
            if (alongX) c.fill(px, py - thick / 2, s, thick, colour); else c.fill(px - thick / 2, py, thick, s, colour);
        }
        for (PictureScene.Curtain k : scene.curtains()) {
            if (k.z != z) continue;
            int px = left + (k.x - x0) * s;
            int py = top + (k.y - y0) * s;
            int inset = Math.max(1, s / 5);
            int colour = k.open ? OPEN_CURTAIN : CURTAIN;
            if (k.edge == 0x08) c.fill(px, py + inset, s, thin, colour);
            if (k.edge == 0x20) c.fill(px, py + s - inset - thin, s, thin, colour);
            if (k.edge == 0x04) c.fill(px + inset, py, thin, s, colour);
            if (k.edge == 0x10) c.fill(px + s - inset - thin, py, thin, s, colour);
        }
        float r = Math.max(2f, s / 3f);
        for (PictureScene.Lamp l : scene.lamps()) {
            if (l.z != z) continue;
            int colour = Math.round(l.r * 255) << 16 | Math.round(l.g * 255) << 8 | Math.round(l.b * 255);
            c.disc(left + (l.x - x0 + 0.5f) * s, top + (l.y - y0 + 0.5f) * s, r, l.on, colour);
        }
        for (PictureScene.Player p : scene.players()) {
            if (p.level() != z) continue;
            float px = left + (p.x - x0) * s;
            float py = top + (p.y - y0) * s;
            c.disc(px, py, r, true, PLAYER[p.index]);
            c.line(px, py, px + p.lookX * 3 * s, py + p.lookY * 3 * s, thin, PLAYER[p.index]);
        }
        c.unclip();
    }

    private static void drawLegend(Canvas c, PictureLayout layout) {
        int y = layout.imageHeight() - PictureLayout.LEGEND + PictureLayout.MARGIN;
        int box = PictureLayout.TEXT_HEIGHT;
        int scale = PictureLayout.TEXT_SCALE;
        Object[][] light = {{WALL, "WALL"}, {DOOR, "DOOR"}, {GLASS_DOOR, "GLASS DOOR"}, {WINDOW, "WINDOW"},
            {CURTAIN, "CURTAIN"}};
        int x = layout.panelLeft(0);
        for (Object[] e : light) {
            c.fill(x, y + box / 2 - 1, box, 3, (Integer) e[0]);
            PixelFont.draw(c, (String) e[1], x + box + 4, y, scale, TEXT);
            x += box + 4 + PixelFont.width((String) e[1], scale) + 8;
        }
        Object[][] sight = {{CAN_SEE, "CAN SEE"}, {COULD_SEE, "COULD SEE"}, {SEEN, "SEEN BEFORE"},
            {NEVER_SEEN, "NEVER SEEN"}};
        x = layout.panelLeft(1);
        for (Object[] e : sight) {
            c.fill(x, y, box, box, WALL);
            c.fill(x + 1, y + 1, box - 2, box - 2, (Integer) e[0]);
            PixelFont.draw(c, (String) e[1], x + box + 4, y, scale, TEXT);
            x += box + 4 + PixelFont.width((String) e[1], scale) + 8;
        }
    }

    /** All pictures of the run, scaled down in a grid of three columns, each under its label. */
    public static File writeContactSheet(File dir, List<Picture> pictures) throws IOException {
        int columns = Math.min(3, Math.max(1, pictures.size()));
        int thumbWidth = 420;
        int cellHeight = 0;
        for (Picture p : pictures) {
            int thumbHeight = p.image.getHeight() * thumbWidth / p.image.getWidth();
            cellHeight = Math.max(cellHeight, thumbHeight + PictureLayout.CAPTION + PictureLayout.MARGIN);
        }
        int rows = (pictures.size() + columns - 1) / columns;
        Canvas sheet = new Canvas(columns * (thumbWidth + PictureLayout.MARGIN) + PictureLayout.MARGIN,
                Math.max(1, rows * cellHeight + PictureLayout.MARGIN));
        sheet.fill(0, 0, sheet.width, sheet.height, BACKGROUND);
        Graphics2D g = sheet.image.createGraphics();
        g.setRenderingHint(RenderingHints.KEY_INTERPOLATION, RenderingHints.VALUE_INTERPOLATION_BILINEAR);
        for (int i = 0; i < pictures.size(); i++) {
            Picture p = pictures.get(i);
            int x = PictureLayout.MARGIN + (i % columns) * (thumbWidth + PictureLayout.MARGIN);
            int y = PictureLayout.MARGIN + (i / columns) * cellHeight;
            PixelFont.draw(sheet, "FRAME " + p.frame + "  PLAYER " + p.player, x, y, PictureLayout.TEXT_SCALE, TEXT);
            g.drawImage(p.image, x, y + PictureLayout.CAPTION, thumbWidth,
                    p.image.getHeight() * thumbWidth / p.image.getWidth(), null);
        }
        g.dispose();
        File file = new File(dir, "contact-sheet.png");
        ImageIO.write(sheet.image, "png", file);
        return file;
    }
}
