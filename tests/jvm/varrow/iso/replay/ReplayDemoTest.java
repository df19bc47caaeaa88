package varrow.iso.replay;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotNull;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.awt.image.BufferedImage;
import java.io.ByteArrayOutputStream;
import java.io.File;
import java.io.IOException;
import java.io.PrintStream;
import java.nio.charset.StandardCharsets;
import javax.imageio.ImageIO;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;

/**
 * A live run of the demo recorded itself (LUMETRA_RECORD, system property
 * {@code lumetra.demo.recording}) and wrote its pictures ({@code lumetra.demo.output}): replayed,
 * the recording gives the run's answers and draws the same pictures, pixel for pixel.
 */
class ReplayDemoTest {
    @TempDir File pictures;

    @Test
    void aReplayOfTheDemoGivesItsAnswersAndDrawsItsPictures() throws IOException {
        String recordingPath = System.getProperty("lumetra.demo.recording");
        String output = System.getProperty("lumetra.demo.output");
        assertNotNull(recordingPath, "lumetra.demo.recording names the demo's recording");
        assertNotNull(output, "lumetra.demo.output names the demo's pictures");
        Recording recording = Recording.read(new File(recordingPath).toPath());
        File[] demo = new File(output).listFiles((d, name) -> name.matches("frame-\\d+-p\\d\\.png"));
        assertNotNull(demo);
        assertTrue(demo.length >= 3, "the demo wrote its pictures");
        StringBuilder frames = new StringBuilder();
        for (File f : demo) frames.append(frames.length() > 0 ? "," : "").append(Integer.parseInt(f.getName().substring(6, 10)));

        Replay.Options options = Replay.parse(new String[] {recordingPath, "--pictures", pictures.getPath(),
            "--frames", frames.toString(), "--square-px", "4", "--square", "45,40,0"});
        ByteArrayOutputStream text = new ByteArrayOutputStream();
        boolean reproduced = Replay.run(recording, options, new PrintStream(text, true, "UTF-8"));
        String report = new String(text.toByteArray(), StandardCharsets.UTF_8);
        assertTrue(reproduced, report);
        String live = String.format("%016x", recording.answerHash());
        assertTrue(report.contains("hash " + live + ", recorded " + live), report);
        assertTrue(report.matches("(?s).*frame \\d+ player 1 square \\(45,40,0\\): \\[.*"), report);

        for (File f : demo) {
            File mine = new File(pictures, f.getName());
            assertTrue(mine.isFile(), "the replay drew " + f.getName() + "\n" + report);
            BufferedImage a = ImageIO.read(f);
            BufferedImage b = ImageIO.read(mine);
            assertEquals(a.getWidth(), b.getWidth(), f.getName());
            assertEquals(a.getHeight(), b.getHeight(), f.getName());
            assertArrayEquals(a.getRGB(0, 0, a.getWidth(), a.getHeight(), null, 0, a.getWidth()),
                    b.getRGB(0, 0, b.getWidth(), b.getHeight(), null, 0, b.getWidth()), f.getName());
        }
    }
}
