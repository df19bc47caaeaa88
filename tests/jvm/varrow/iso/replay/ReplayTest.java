package varrow.iso.replay;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNotNull;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.ByteArrayOutputStream;
import java.io.File;
import java.io.IOException;
import java.io.PrintStream;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.regex.Matcher;
import java.util.regex.Pattern;
import org.junit.jupiter.api.Test;

/**
 * lumetra-replay on the committed recording of the demo (tests/replay/demo.lrec): it replays
 * through the library with the answers' hash stored when it was made (tests/replay/demo.expected),
 * the Java reader knows the methods as the library writes them, and damaged files are refused or
 * read as far as they go. The system property {@code lumetra.source.dir} names the checkout.
 */
class ReplayTest {
    private static File source(String path) {
        String dir = System.getProperty("lumetra.source.dir");
        assertNotNull(dir, "the system property lumetra.source.dir names the checkout");
        return new File(dir, path);
    }

    private static String storedHash() throws IOException {
        for (String line : Files.readAllLines(source("tests/replay/demo.expected").toPath(), StandardCharsets.UTF_8)) {
            if (line.startsWith("total ")) return line.substring(6).trim();
        }
        throw new IOException("demo.expected has no total line");
    }

    @Test
    void theCommittedDemoRecordingReplaysWithTheHashItWasMadeWith() throws IOException {
        Recording recording = Recording.read(source("tests/replay/demo.lrec").toPath());
        assertEquals("lumetra", recording.header.get("library"));
        assertTrue(recording.ended, "the recording has its end block");
        assertEquals(2, recording.threads, "the demo's main and lighting threads");
        Replay.Options options = Replay.parse(new String[] {"demo.lrec", "--quiet", "--expect", storedHash()});
        ByteArrayOutputStream text = new ByteArrayOutputStream();
        boolean reproduced = Replay.run(recording, options, new PrintStream(text, true, "UTF-8"));
        String report = new String(text.toByteArray(), StandardCharsets.UTF_8);
        assertTrue(reproduced, report);
        assertTrue(report.contains("hash " + storedHash() + ", recorded " + storedHash()), report);
        assertTrue(report.contains("in 10 frames"), report);
        assertEquals(storedHash(), String.format("%016x", recording.answerHash()), "the recorded answers");
    }

    /** The methods' table of src/native/recording_format.h, as the library writes records. */
    @Test
    void theReaderKnowsTheMethodsAsTheLibraryWritesThem() throws IOException {
        String header = new String(Files.readAllBytes(source("src/native/recording_format.h").toPath()),
                StandardCharsets.UTF_8);
        Matcher m = Pattern.compile("\\{\"(\\w+)\", \"(\\w*)\", '(\\w)'\\}").matcher(header);
        List<String> names = new ArrayList<>();
        StringBuilder results = new StringBuilder();
        List<String> arguments = new ArrayList<>();
        while (m.find()) {
            names.add(m.group(1));
            arguments.add(m.group(2));
            results.append(m.group(3));
        }
        assertEquals(43, names.size());
        assertEquals(names, Arrays.asList(Recording.NAMES));
        assertEquals(arguments, Arrays.asList(Recording.ARGUMENTS));
        assertEquals(results.toString(), Recording.RESULTS);
    }

    private static byte[] recording(byte[]... blocks) {
        ByteArrayOutputStream out = new ByteArrayOutputStream();
        byte[] text = "library=lumetra\n".getBytes(StandardCharsets.US_ASCII);
        out.write('L');
        out.write('R');
        out.write('E');
        out.write('C');
        out.write(1);
        out.write(0);
        out.write(text.length);
        out.write(text, 0, text.length);
        for (byte[] b : blocks) out.write(b, 0, b.length);
        return out.toByteArray();
    }

    @Test
    void aDamagedRecordingIsRefusedOrReadAsFarAsItGoes() throws IOException {
        assertThrows(IOException.class, () -> Recording.parse("LREX".getBytes(StandardCharsets.US_ASCII)));
        byte[] future = recording();
        future[4] = 2;
        IOException e = assertThrows(IOException.class, () -> Recording.parse(future));
        assertTrue(e.getMessage().contains("format 2"), e.getMessage());
        // Thread 0: WaitingForMain answering true, then stateUpdateCounter(1) answering -1 after 3
        // more sequence numbers; a second block cut short; no end block.
        byte[] whole = {'B', 0, 6, 1, 1, 40 | 0x40, 4, 2, 1};
        byte[] cut = {'B', 0, 9, 1, 1};
        Recording r = Recording.parse(recording(whole, cut));
        assertEquals(2, r.calls.size());
        assertTrue(r.cutShort);
        assertFalse(r.ended);
        assertEquals(Recording.WAITING_FOR_MAIN, r.calls.get(0).method);
        assertEquals(1, r.calls.get(0).result);
        assertEquals(Recording.STATE_UPDATE_COUNTER, r.calls.get(1).method);
        assertEquals(5, r.calls.get(1).seq);
        assertArrayEquals(new int[] {1}, r.calls.get(1).args);
        assertEquals(-1, r.calls.get(1).result);
        Recording ended = Recording.parse(recording(whole, new byte[] {'E', 2}));
        assertTrue(ended.ended);
        assertEquals(2, ended.endReason);
        assertFalse(ended.cutShort);
    }

    @Test
    void theOptionsAreCheckedBeforeAnythingRuns() {
        assertThrows(IllegalArgumentException.class, () -> Replay.parse(new String[] {}));
        assertThrows(IllegalArgumentException.class, () -> Replay.parse(new String[] {"a", "--square", "1,2"}));
        assertThrows(IllegalArgumentException.class, () -> Replay.parse(new String[] {"a", "--bench", "1"}));
        assertThrows(IllegalArgumentException.class, () -> Replay.parse(new String[] {"a", "--expect", "xyz"}));
        Replay.Options o = Replay.parse(new String[] {"a", "--square", "3,-4,1", "--frames", "2,5", "--players", "1"});
        assertArrayEquals(new int[] {3, -4, 1}, o.square);
        assertEquals(Arrays.asList(2, 5), new ArrayList<>(o.frames));
        assertEquals(Arrays.asList(1), new ArrayList<>(o.players));
    }
}
