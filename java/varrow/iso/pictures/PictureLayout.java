package varrow.iso.pictures;

/**
 * Where things are in a picture: a header line, then one row per level in use, each with the
 * light panel (final colours) on the left and the sight panel (seen / can see / could see) on the
 * right, then a legend line.
 */
public final class PictureLayout {
    public static final int MARGIN = 8;
    public static final int TEXT_SCALE = 2;
    static final int TEXT_HEIGHT = PixelFont.GLYPH_HEIGHT * TEXT_SCALE;
    static final int HEADER = TEXT_HEIGHT + 2 * MARGIN;
    static final int CAPTION = TEXT_HEIGHT + 6;
    static final int LEGEND = TEXT_HEIGHT + 2 * MARGIN;

    public static final int LIGHT_PANEL = 0;
    public static final int SIGHT_PANEL = 1;

    public final int widthSquares;
    public final int heightSquares;
    public final int levels;
    public final int squarePx;

    public PictureLayout(int widthSquares, int heightSquares, int levels, int squarePx) {
        this.widthSquares = widthSquares;
        this.heightSquares = heightSquares;
        this.levels = levels;
        this.squarePx = squarePx;
    }

    public int panelWidth() {
        return widthSquares * squarePx;
    }

    public int panelHeight() {
        return heightSquares * squarePx;
    }

    public int imageWidth() {
        return 2 * panelWidth() + 3 * MARGIN;
    }

    public int imageHeight() {
        return HEADER + levels * (CAPTION + panelHeight() + MARGIN) + LEGEND;
    }

    /** Left edge of the light panel (0) or the sight panel (1). */
    public int panelLeft(int panel) {
        return MARGIN + panel * (panelWidth() + MARGIN);
    }

    /** Top edge of the panels of a level (level 0 first). */
    public int panelTop(int level) {
        return HEADER + level * (CAPTION + panelHeight() + MARGIN) + CAPTION;
    }

    /**
     * A pixel inside window square (sx, sy) of a panel, away from the square's edges (where walls
     * are drawn) and its centre (where lamps and players are drawn): it shows the square's own
     * shading.
     */
    public int[] samplePoint(int panel, int level, int sx, int sy) {
        return new int[] {
            panelLeft(panel) + sx * squarePx + squarePx / 4 + (squarePx >= 8 ? 1 : 0),
            panelTop(level) + sy * squarePx + (3 * squarePx) / 4 - (squarePx >= 8 ? 1 : 0)
        };
    }
}
