package varrow.iso;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static org.junit.jupiter.api.Assumptions.assumeTrue;

import java.io.IOException;
import java.net.URL;
import java.net.URLClassLoader;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.nio.file.attribute.FileTime;
import java.nio.file.attribute.PosixFileAttributeView;
import java.nio.file.attribute.PosixFilePermissions;
import java.security.MessageDigest;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.HashMap;
import java.util.List;
import java.util.Map;
import java.util.function.Predicate;
import java.util.stream.Collectors;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;

/**
 * How LightingJNI finds its library, without loading one: a stand-in linker records what the
 * loader asks the JVM to load, a folder stands in for the jar, and the system properties and
 * environment are those of a made-up Linux machine whose folders all lie in a temporary folder.
 */
class NativeLoaderTest {
    private static final String RESOURCE = "natives/linux-x86_64/liblumetra64.so";
    private static final byte[] LIBRARY = "a stand-in for liblumetra64.so".getBytes(StandardCharsets.UTF_8);

    /** Records every call; refuses those its predicate names, as the JVM refuses a library. */
    static final class RecordingLinker implements NativeLoader.Linker {
        final List<String> calls = new ArrayList<>();
        Predicate<String> refuses = call -> false;

        private void record(String call) {
            calls.add(call);
            if (refuses.test(call)) throw new UnsatisfiedLinkError("refused " + call);
        }

        @Override
        public void load(String absolutePath) {
            record("load " + absolutePath);
        }

        @Override
        public void loadLibrary(String name) {
            record("loadLibrary " + name);
        }
    }

    @TempDir Path tmp;
    private final Map<String, String> properties = new HashMap<>();
    private final Map<String, String> environment = new HashMap<>();
    private final RecordingLinker linker = new RecordingLinker();
    private Path jar;
    private Path cached;

    @BeforeEach
    void linuxMachineWithTheLibraryInTheJar() throws Exception {
        properties.put("os.name", "Linux");
        properties.put("os.arch", "amd64");
        properties.put("sun.arch.data.model", "64");
        properties.put("user.home", tmp.resolve("home").toString());
        properties.put("user.name", "player");
        properties.put("java.io.tmpdir", Files.createDirectory(tmp.resolve("tmp")).toString());
        properties.put("java.library.path", "/nowhere");
        environment.put("XDG_CACHE_HOME", tmp.resolve("cache").toString());
        jar = tmp.resolve("jar");
        Files.createDirectories(jar.resolve(RESOURCE).getParent());
        Files.write(jar.resolve(RESOURCE), LIBRARY);
        Files.write(jar.resolve(NativeLoader.CHECKSUMS), (sha256(LIBRARY) + "  " + RESOURCE + "\n").getBytes(StandardCharsets.UTF_8));
        cached = tmp.resolve("cache/lumetra/9.8.7/linux-x86_64/liblumetra64.so");
    }

    private NativeLoader loader() throws IOException {
        return new NativeLoader(properties::get, environment::get, linker,
                new URLClassLoader(new URL[] {jar.toUri().toURL()}, null), "9.8.7");
    }

    private String failure() {
        return assertThrows(UnsatisfiedLinkError.class, () -> loader().load()).getMessage();
    }

    private static String sha256(byte[] bytes) throws Exception {
        StringBuilder hex = new StringBuilder();
        for (byte b : MessageDigest.getInstance("SHA-256").digest(bytes)) hex.append(String.format("%02x", b));
        return hex.toString();
    }

    private static List<String> namesIn(Path folder) throws IOException {
        try (java.util.stream.Stream<Path> files = Files.list(folder)) {
            return files.map(p -> p.getFileName().toString()).sorted().collect(Collectors.toList());
        }
    }

    @Test
    void explicitFileThenLibraryPathThenTheJarsCopy() throws Exception {
        properties.put("lumetra.library", "/opt/game/liblumetra64.so");
        linker.refuses = call -> true;
        String message = failure();
        assertEquals(Arrays.asList("load /opt/game/liblumetra64.so"), linker.calls, "an explicit file is the only attempt");
        assertTrue(message.contains("1. the file named by the system property lumetra.library, /opt/game/liblumetra64.so"
                + " (when it is set, nothing else is tried): refused load /opt/game/liblumetra64.so"), message);

        properties.remove("lumetra.library");
        linker.calls.clear();
        linker.refuses = call -> false;
        assertEquals("lumetra64 from java.library.path", loader().load());
        assertEquals(Arrays.asList("loadLibrary lumetra64"), linker.calls);
        assertFalse(Files.exists(tmp.resolve("cache")), "nothing extracted");

        linker.calls.clear();
        linker.refuses = call -> call.startsWith("loadLibrary");
        assertEquals(cached.toString(), loader().load());
        assertEquals(Arrays.asList("loadLibrary lumetra64", "load " + cached), linker.calls);
        assertArrayEquals(LIBRARY, Files.readAllBytes(cached));
    }

    @Test
    void aFailureNamesEveryAttemptInOrder() throws Exception {
        linker.refuses = call -> true;
        Path temporary = tmp.resolve("tmp/lumetra-player/9.8.7/linux-x86_64/liblumetra64.so");
        assertEquals("lumetra 9.8.7: cannot load the library lumetra64 (Linux, amd64). Tried, in order:"
                + "\n  1. lumetra64 from java.library.path (/nowhere): refused loadLibrary lumetra64"
                + "\n  2. the jar's " + RESOURCE + " extracted to " + cached + ": refused load " + cached
                + "\n  3. the jar's " + RESOURCE + " extracted to " + temporary + ": refused load " + temporary,
                failure());

        Files.delete(jar.resolve(NativeLoader.CHECKSUMS));
        String message = failure();
        assertTrue(message.endsWith("\n  2. the jar's " + RESOURCE + ": the jar has no natives/SHA256SUMS"), message);
        properties.put("os.arch", "aarch64");
        message = failure();
        assertTrue(message.endsWith("\n  2. the jar: it holds no library for Linux on aarch64"
                + " (lumetra ships Windows and Linux, x86 and x86-64)"), message);
    }

    @Test
    void platformFolderAndCacheFolderFollowTheSystem() throws Exception {
        String[][] platforms = { // os.name, os.arch, data model, folder in the jar
            {"Linux", "amd64", "64", "linux-x86_64"}, {"Linux", "i386", "32", "linux-x86"},
            {"Windows 10", "amd64", "64", "windows-x86_64"}, {"Windows 11", "x86", "32", "windows-x86"},
            {"Linux", "aarch64", "64", null}, {"Mac OS X", "x86_64", "64", null},
        };
        for (String[] row : platforms) {
            properties.put("os.name", row[0]);
            properties.put("os.arch", row[1]);
            properties.put("sun.arch.data.model", row[2]);
            assertEquals(row[3], loader().platform(), Arrays.toString(row));
        }
        String home = properties.get("user.home");
        String[][] caches = { // os.name, environment variable and value, first cache folder
            {"Windows 10", "LOCALAPPDATA", "/users/p/local", "/users/p/local/lumetra"},
            {"Linux", "XDG_CACHE_HOME", "/var/cache/p", "/var/cache/p/lumetra"},
            {"Linux", "XDG_CACHE_HOME", "relative/cache", home + "/.cache/lumetra"},
        };
        for (String[] row : caches) {
            properties.put("os.name", row[0]);
            environment.clear();
            environment.put(row[1], row[2]);
            List<Path> folders = loader().cacheFolders();
            assertEquals(Arrays.asList(Paths.get(row[3]), tmp.resolve("tmp/lumetra-player")), folders, Arrays.toString(row));
        }
    }

    @Test
    void anExtractedLibraryIsReusedAndAHalfWrittenOneReplaced() throws Exception {
        NativeLoader loader = loader();
        String sum = sha256(LIBRARY);
        assertEquals(cached, loader.extract(RESOURCE, sum, cached, null));
        FileTime old = FileTime.fromMillis(1_000_000_000_000L);
        Files.setLastModifiedTime(cached, old);
        assertEquals(cached, loader.extract(RESOURCE, sum, cached, null));
        assertEquals(old, Files.getLastModifiedTime(cached), "the file of an earlier start is reused as it is");

        Files.write(cached, Arrays.copyOf(LIBRARY, 5)); // left by a JVM that died while writing
        assertEquals(cached, loader.extract(RESOURCE, sum, cached, null));
        assertArrayEquals(LIBRARY, Files.readAllBytes(cached), "the truncated file was replaced");
        assertEquals(Arrays.asList("liblumetra64.so"), namesIn(cached.getParent()), "no temporary file left");

        String wrong = sha256("another file".getBytes(StandardCharsets.UTF_8));
        IOException e = assertThrows(IOException.class, () -> loader.extract(RESOURCE, wrong, cached, null));
        assertEquals("the jar's " + RESOURCE + " has SHA-256 " + sum + ", but natives/SHA256SUMS lists " + wrong,
                e.getMessage());
        assertArrayEquals(LIBRARY, Files.readAllBytes(cached), "a copy that does not match is never installed");
        assertEquals(Arrays.asList("liblumetra64.so"), namesIn(cached.getParent()));
    }

    @Test
    void theSharedTemporaryFolderIsUsedOnlyWhenItIsThisUsersAlone() throws Exception {
        Path folder = tmp.resolve("tmp/lumetra-player");
        assumeTrue(Files.getFileStore(tmp).supportsFileAttributeView(PosixFileAttributeView.class), "POSIX permissions");
        Files.write(tmp.resolve("cache"), LIBRARY); // the cache folder cannot be created
        linker.refuses = call -> call.startsWith("loadLibrary");
        Path extracted = folder.resolve("9.8.7/linux-x86_64/liblumetra64.so");
        assertEquals(extracted.toString(), loader().load());
        assertEquals("rwx------", PosixFilePermissions.toString(Files.getPosixFilePermissions(folder)));

        Files.setPosixFilePermissions(folder, PosixFilePermissions.fromString("rwxrwxrwx"));
        linker.calls.clear();
        String message = failure();
        assertTrue(message.contains("3. the jar's " + RESOURCE + " extracted to " + extracted
                + ": java.io.IOException: " + folder + " is not a folder of this user only"), message);
        assertEquals(Arrays.asList("loadLibrary lumetra64"), linker.calls, "nothing loaded from there");
    }
}
