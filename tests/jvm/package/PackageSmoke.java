import varrow.iso.LightingJNI;

/**
 * A game's first minute, against a release: one chunk of open floor with a red light, one
 * player, two lighting passes, one square read back. Prints the version of the class when it
 * has one (the release's jar does; a game's own declaration need not). Exits with 1 when the
 * square does not show what the light and the player make of it.
 */
public final class PackageSmoke {
    private PackageSmoke() {}

    public static void main(String[] args) throws Exception {
        LightingJNI.addLight(1, 5, 5, 0, 6, 1f, 0.2f, 0.1f, 0, true);
        for (int frame = 0; frame < 3; frame++) {
            LightingJNI.stateBeginUpdate(0, 0, 0, 1, 1);
            if (frame == 0) {
                LightingJNI.chunkBeginUpdate(0, 0);
                for (int x = 0; x < 10; x++) {
                    for (int y = 0; y < 10; y++) {
                        LightingJNI.squareBeginUpdate(x, y, 0);
                        LightingJNI.squareSet(true, true, true, true, false, 0, -1, -1);
                        LightingJNI.squareEndUpdate();
                    }
                }
                LightingJNI.chunkEndUpdate();
            }
            LightingJNI.playerSet(2.5f, 5.5f, 0f, 1f, 0f, false, false, false, false, 0.5f, 3f, -0.2f);
            LightingJNI.stateEndFrame(0.1f, 0.1f, 0.15f, 0.3f, 0f, 1f, 0f, false, 0f);
            LightingJNI.stateEndUpdate(); // the first starts the player, the others publish
            LightingJNI.DoLightingUpdateNew(1_000_000_000L + frame * 16_000_000L);
        }
        int[] out = new int[43];
        boolean inside = LightingJNI.getSquareLighting(0, 5, 5, 0, out);
        int red = out[1] & 0xFF;
        int blue = (out[1] >>> 16) & 0xFF;
        boolean lit = out[12] >= 1 && out[13] == 1;
        String version;
        try {
            version = (String) LightingJNI.class.getField("VERSION").get(null);
        } catch (NoSuchFieldException e) {
            version = "-";
        }
        System.out.printf("version %s, publications %d, square (5,5): flags %d, red %d, blue %d, contributions %d%n",
                version, LightingJNI.stateUpdateCounter(0), out[0], red, blue, out[12]);
        LightingJNI.destroy();
        if (!inside || out[0] != 7 || !lit || red <= blue) {
            System.out.println("FAILED: the square is not seen and lit red by the light");
            System.exit(1);
        }
    }
}
