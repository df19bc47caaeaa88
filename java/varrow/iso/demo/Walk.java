package varrow.iso.demo;

/** A path through the town: straight legs between waypoints (x, y, level), walked at even speed. */
final class Walk {
    /** Where a player stands and looks: the values playerSet takes. */
    static final class Pose {
        final float x;
        final float y;
        final float z;
        final float lookX;
        final float lookY;

        Pose(float x, float y, float z, float lookX, float lookY) {
            this.x = x;
            this.y = y;
            this.z = z;
            this.lookX = lookX;
            this.lookY = lookY;
        }

        int squareX() {
            return (int) x;
        }

        int squareY() {
            return (int) y;
        }

        int level() {
            return (int) z;
        }

        @Override
        public String toString() {
            return "(" + squareX() + "," + squareY() + "," + level() + ")";
        }
    }

    private final float[][] points;
    private final double length;

    /** Waypoints as {x, y, level}; the level changes along a leg over the stairs. */
    Walk(float[]... points) {
        this.points = points;
        double total = 0;
        for (int i = 1; i < points.length; i++) total += legLength(i);
        this.length = total;
    }

    private double legLength(int i) {
        return Math.hypot(points[i][0] - points[i - 1][0], points[i][1] - points[i - 1][1]);
    }

    /** The pose at fraction t (0 to 1) of the walk, looking along the current leg. */
    Pose at(double t) {
        double left = Math.max(0, Math.min(1, t)) * length;
        int i = 1;
        while (i < points.length - 1 && left > legLength(i)) {
            left -= legLength(i);
            i++;
        }
        float[] a = points[i - 1];
        float[] b = points[i];
        double leg = legLength(i);
        double f = leg == 0 ? 1 : Math.min(1, left / leg);
        float dx = b[0] - a[0];
        float dy = b[1] - a[1];
        float norm = (float) Math.max(1e-6, Math.hypot(dx, dy));
        return new Pose((float) (a[0] + f * dx), (float) (a[1] + f * dy), (float) (a[2] + f * (b[2] - a[2])),
                dx / norm, dy / norm);
    }

    /** The demo's first player: along the street, into the inn, up the stairs. */
    static Walk innVisitor() {
        return new Walk(
                new float[] {22.5f, 44.5f, 0}, new float[] {45.5f, 44.5f, 0}, new float[] {45.5f, 36.5f, 0},
                new float[] {53.5f, 36.5f, 0}, new float[] {54.5f, 35.6f, 0}, new float[] {54.5f, 32.5f, 1},
                new float[] {51.5f, 33.5f, 1}, new float[] {48.5f, 36.5f, 1}, new float[] {43.5f, 36.5f, 1},
                new float[] {42.5f, 34.5f, 1});
    }

    /** The second player: out of the shop, west along the street and up the dark alley. */
    static Walk shopKeeper() {
        return new Walk(
                new float[] {63.5f, 53.5f, 0}, new float[] {63.5f, 47.5f, 0}, new float[] {44.5f, 45.5f, 0},
                new float[] {36.5f, 45.5f, 0}, new float[] {36.5f, 22.5f, 0});
    }
}
