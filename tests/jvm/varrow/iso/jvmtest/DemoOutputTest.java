package varrow.iso.jvmtest;

import static org.junit.jupiter.api.Assertions.assertNotNull;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.awt.image.BufferedImage;
import java.io.File;
import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.util.HashMap;
import java.util.List;
import java.util.Map;
import javax.imageio.ImageIO;
import org.junit.jupiter.api.Test;
import varrow.iso.pictures.PictureLayout;

/**
 * Checks what a headless demo run left in its output folder, named by the system property
 * {@code lumetra.demo.output}: every frame after a player's first published one result set for
 * that player (run.tsv), every picture named there exists and is a PNG of the expected size whose
 * light panel shows some lit and some dark squares, and the contact sheet exists.
 */
class DemoOutputTest {
    @Test
    void theRunPublishedEveryFrameAndWroteItsPictures() throws IOException {
        String output = System.getProperty("lumetra.demo.output");
        assertNotNull(output, "the system property lumetra.demo.output names the demo's output folder");
        File dir = new File(output);
        File log = new File(dir, "run.tsv");
        assertTrue(log.isFile(), "run.tsv exists in " + dir);
        checkRun(dir, Files.readAllLines(log.toPath(), StandardCharsets.UTF_8));
        File sheet = new File(dir, "contact-sheet.png");
        BufferedImage image = sheet.isFile() ? ImageIO.read(sheet) : null;
        assertTrue(image != null && image.getWidth() > 100 && image.getHeight() > 100, "contact sheet is a picture");
    }

    private static void checkRun(File dir, List<String> lines) throws IOException {
        Map<Integer, Integer> lastCounter = new HashMap<>();
        int pictures = 0;
        for (String row : lines.subList(1, lines.size())) {
            String[] c = row.split("\t");
            int frame = Integer.parseInt(c[0]);
            int player = Integer.parseInt(c[1]);
            boolean published = c[2].equals("1");
            int counter = Integer.parseInt(c[3]);
            String where = "frame " + frame + " player " + player;
            Integer previous = lastCounter.put(player, counter);
            if (previous == null) {
                assertTrue(!published && counter == 0, where + ": first frame starts the state");
            } else {
                assertTrue(published && counter == previous + 1, where + ": one publication (counter " + counter + ")");
            }
            if (!c[7].equals("-")) {
                pictures++;
                checkPicture(new File(dir, c[7]), where, Integer.parseInt(c[8]), Integer.parseInt(c[9]));
            }
        }
        assertTrue(lastCounter.containsKey(0) && lastCounter.containsKey(1), "both players took part");
        assertTrue(pictures >= 3, "pictures written: " + pictures);
    }

    /** The picture's light panels show lit and dark squares (sampled away from overlays). */
    private static void checkPicture(File file, String where, int litReported, int darkReported) throws IOException {
        BufferedImage image = file.isFile() ? ImageIO.read(file) : null;
        assertTrue(image != null, where + ": " + file.getName() + " is a PNG");
        PictureLayout layout = null;
        for (int levels = 1; levels <= 8 && layout == null; levels++) {
            PictureLayout l = new PictureLayout(50, 40, levels, 5);
            if (l.imageWidth() == image.getWidth() && l.imageHeight() == image.getHeight()) layout = l;
        }
        assertTrue(layout != null, where + ": picture size " + image.getWidth() + "x" + image.getHeight()
                + " fits the layout of a 50 x 40 window at 5 px per square");
        int lit = 0;
        int dark = 0;
        for (int z = 0; z < layout.levels; z++) {
            for (int sy = 0; sy < layout.heightSquares; sy++) {
                for (int sx = 0; sx < layout.widthSquares; sx++) {
                    int[] p = layout.samplePoint(PictureLayout.LIGHT_PANEL, z, sx, sy);
                    int rgb = image.getRGB(p[0], p[1]);
                    int brightest = Math.max(rgb >> 16 & 0xFF, Math.max(rgb >> 8 & 0xFF, rgb & 0xFF));
                    if (brightest >= 48) lit++;
                    if (brightest <= 8) dark++;
                }
            }
        }
        // Squares that do not exist are drawn in a grey that counts as neither.
        assertTrue(lit >= 10, where + ": lit squares in the picture: " + lit);
        assertTrue(dark >= 10, where + ": dark squares in the picture: " + dark);
        assertTrue(litReported > 0 && darkReported > 0,
                where + ": engine results had lit and dark squares (" + litReported + " lit, " + darkReported + " dark)");
    }
}
