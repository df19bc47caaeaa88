package varrow.iso.replay;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.File;
import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;

/**
 * The library reads LUMETRA_RECORD and LUMETRA_RECORD_MAX_MB when it loads: each case runs a
 * short demo in a JVM of its own with them set. Whatever the recording meets (its size limit, a
 * limit that is not a number, a folder that does not exist), the demo runs to its end, and the
 * library says on standard error what became of the recording.
 */
class RecordingEnvironmentTest {
    @TempDir File dir;

    private static final class Run {
        int exit;
        String output;
    }

    private static Run demo(File dir, String record, String maxMb) throws IOException, InterruptedException {
        List<String> command = new ArrayList<>(Arrays.asList(
                new File(System.getProperty("java.home"), "bin/java").getPath(), "-Djava.awt.headless=true",
                "-Djava.library.path=" + System.getProperty("java.library.path"),
                "-cp", System.getProperty("java.class.path"), "varrow.iso.demo.Demo",
                "--frames", "6", "--players", "1", "--pictures", "1", "--square-px", "3", "--frame-ms", "0",
                "--out", new File(dir, "demo").getPath()));
        ProcessBuilder builder = new ProcessBuilder(command).redirectErrorStream(true);
        builder.environment().put("LUMETRA_RECORD", record);
        if (maxMb != null) builder.environment().put("LUMETRA_RECORD_MAX_MB", maxMb);
        File log = new File(dir, "run.log");
        builder.redirectOutput(log);
        Run run = new Run();
        run.exit = builder.start().waitFor();
        run.output = new String(Files.readAllBytes(log.toPath()), StandardCharsets.UTF_8);
        return run;
    }

    @Test
    void theSizeLimitEndsTheRecordingWithALineAndTheGameRunsOn() throws Exception {
        File file = new File(dir, "limited.lrec");
        Run run = demo(dir, file.getPath(), "0.03");
        assertEquals(0, run.exit, run.output);
        assertTrue(run.output.contains("stopped at its size limit"), run.output);
        assertTrue(file.length() > 0 && file.length() <= (long) (0.03 * 1048576), "size " + file.length());
        Recording r = Recording.read(file.toPath());
        assertTrue(r.ended);
        assertEquals(2, r.endReason, "ended at the size limit");
        assertFalse(r.calls.isEmpty());
    }

    @Test
    void aLimitThatIsNoNumberRecordsNothingAndSaysSo() throws Exception {
        File file = new File(dir, "none.lrec");
        Run run = demo(dir, file.getPath(), "lots");
        assertEquals(0, run.exit, run.output);
        assertTrue(run.output.contains("not recording to " + file.getPath()), run.output);
        assertFalse(file.exists());
    }

    @Test
    void aFileThatCannotBeCreatedIsReportedAndTheGameRunsOn() throws Exception {
        File file = new File(new File(dir, "no-such-folder"), "x.lrec");
        Run run = demo(dir, file.getPath(), null);
        assertEquals(0, run.exit, run.output);
        assertTrue(run.output.contains("cannot record to " + file.getPath()), run.output);
    }
}
