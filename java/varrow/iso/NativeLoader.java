package varrow.iso;

import java.io.BufferedReader;
import java.io.IOException;
import java.io.InputStream;
import java.io.InputStreamReader;
import java.io.OutputStream;
import java.nio.charset.StandardCharsets;
import java.nio.file.FileAlreadyExistsException;
import java.nio.file.Files;
import java.nio.file.InvalidPathException;
import java.nio.file.LinkOption;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.nio.file.StandardCopyOption;
import java.nio.file.attribute.PosixFileAttributeView;
import java.nio.file.attribute.PosixFileAttributes;
import java.nio.file.attribute.PosixFilePermission;
import java.nio.file.attribute.PosixFilePermissions;
import java.security.MessageDigest;
import java.security.NoSuchAlgorithmException;
import java.util.ArrayList;
import java.util.List;
import java.util.Locale;
import java.util.Set;
import java.util.function.UnaryOperator;

/**
 * Finds and loads the native library of {@link LightingJNI}, trying in this order:
 *
 * <ol>
 *   <li>the file named by the system property {@code lumetra.library}. When the property is set,
 *       nothing else is tried: an explicit choice is never replaced by another file;
 *   <li>{@code lumetra64} on a 64-bit JVM, {@code lumetra32} on a 32-bit one, from
 *       {@code java.library.path} ({@code System.loadLibrary});
 *   <li>the file for this operating system and processor inside the jar,
 *       {@code natives/<os>-<arch>/<file>}, extracted to a folder of its own per release under
 *       the user's cache folder ({@code %LOCALAPPDATA%\lumetra} on Windows,
 *       {@code $XDG_CACHE_HOME/lumetra} or {@code ~/.cache/lumetra} elsewhere) or, when that
 *       cannot be used, under {@code <java.io.tmpdir>/lumetra-<user>}.
 * </ol>
 *
 * <p>Extraction is checked against the SHA-256 the jar lists in {@code natives/SHA256SUMS}: a file
 * already in the cache folder is used only when its hash matches (so a later start reuses it, and
 * a truncated or altered file is replaced); a new copy is written under a unique temporary name
 * in the same folder, checked, and renamed over the final name in one step, so a JVM never sees
 * a half-written library even when several start at once. When nothing works the {@link
 * UnsatisfiedLinkError} lists every attempt and why it failed.
 */
final class NativeLoader {
    static final String LIBRARY_PROPERTY = "lumetra.library";
    static final String CHECKSUMS = "natives/SHA256SUMS";

    /** How a library enters the JVM; the loader's tests put a recording stand-in here. */
    interface Linker {
        /** Loads the library at this absolute path, as {@link System#load}. */
        void load(String absolutePath);

        /** Loads the library by name from {@code java.library.path}, as {@link System#loadLibrary}. */
        void loadLibrary(String name);
    }

    /**
     * The JVM's own linker. System.load binds the library to the class loader of its caller, this
     * class, which is LightingJNI's: the JVM looks the natives up in that loader's libraries.
     */
    private static final class SystemLinker implements Linker {
        @Override
        public void load(String absolutePath) {
            System.load(absolutePath);
        }

        @Override
        public void loadLibrary(String name) {
            System.loadLibrary(name);
        }
    }

    private final UnaryOperator<String> properties;
    private final UnaryOperator<String> environment;
    private final Linker linker;
    private final ClassLoader jar;
    private final String version;

    NativeLoader(UnaryOperator<String> properties, UnaryOperator<String> environment, Linker linker,
            ClassLoader jar, String version) {
        this.properties = properties;
        this.environment = environment;
        this.linker = linker;
        this.jar = jar;
        this.version = version;
    }

    /** Loads the library for LightingJNI into this JVM; returns where it came from. */
    static String loadForLightingJNI() {
        ClassLoader jar = LightingJNI.class.getClassLoader();
        if (jar == null) jar = ClassLoader.getSystemClassLoader();
        return new NativeLoader(System::getProperty, System::getenv, new SystemLinker(), jar,
                Version.NUMBER).load();
    }

    /** "lumetra32" on a 32-bit JVM, "lumetra64" otherwise. */
    static String libraryName(UnaryOperator<String> properties) {
        String model = properties.apply("sun.arch.data.model");
        if (model == null || model.isEmpty()) model = properties.apply("com.ibm.vm.bitmode");
        return "32".equals(model) ? "lumetra32" : "lumetra64";
    }

    /**
     * The folder of the natives for this JVM inside the jar and the release archive
     * ("linux-x86_64", "windows-x86", ...), or null where the release has no library.
     */
    String platform() {
        String os = properties.apply("os.name");
        String arch = String.valueOf(properties.apply("os.arch")).toLowerCase(Locale.ROOT);
        String system;
        if (os != null && os.startsWith("Windows")) {
            system = "windows";
        } else if (os != null && os.startsWith("Linux")) {
            system = "linux";
        } else {
            return null;
        }
        boolean x86 = arch.equals("x86") || arch.matches("i[3-6]86");
        boolean x64 = arch.equals("amd64") || arch.equals("x86_64");
        if (libraryName(properties).equals("lumetra32")) return x86 || x64 ? system + "-x86" : null;
        return x64 ? system + "-x86_64" : null;
    }

    /** The library's file name on this JVM's system: lumetra64.dll or liblumetra64.so. */
    private String fileName(String platform) {
        String name = libraryName(properties);
        return platform.startsWith("windows") ? name + ".dll" : "lib" + name + ".so";
    }

    /** Loads the library, trying the places in order; returns where it came from. */
    String load() {
        String name = libraryName(properties);
        String explicit = properties.apply(LIBRARY_PROPERTY);
        if (explicit != null && !explicit.isEmpty()) {
            String attempt = "the file named by the system property " + LIBRARY_PROPERTY + ", "
                    + explicit + " (when it is set, nothing else is tried)";
            try {
                String file = Paths.get(explicit).toAbsolutePath().toString();
                linker.load(file);
                return file;
            } catch (UnsatisfiedLinkError | InvalidPathException e) {
                List<String> tried = new ArrayList<>();
                tried.add(attempt + ": " + e.getMessage());
                throw failure(name, tried);
            }
        }

        List<String> tried = new ArrayList<>();
        try {
            linker.loadLibrary(name);
            return name + " from java.library.path";
        } catch (UnsatisfiedLinkError e) {
            tried.add(name + " from java.library.path (" + properties.apply("java.library.path")
                    + "): " + e.getMessage());
        }

        String platform = platform();
        if (platform == null) {
            tried.add("the jar: it holds no library for " + properties.apply("os.name") + " on "
                    + properties.apply("os.arch") + " (lumetra ships Windows and Linux, x86 and x86-64)");
            throw failure(name, tried);
        }
        String file = fileName(platform);
        String resource = "natives/" + platform + "/" + file;
        String expected;
        try {
            expected = listedSha256(resource);
        } catch (IOException e) {
            tried.add("the jar's " + resource + ": " + e.getMessage());
            throw failure(name, tried);
        }
        List<Path> folders = cacheFolders();
        if (folders.isEmpty()) {
            tried.add("the jar's " + resource + ": no folder to extract it to (neither user.home nor "
                    + "java.io.tmpdir is an absolute path)");
        }
        for (Path folder : folders) {
            Path target = folder.resolve(version).resolve(platform).resolve(file);
            Path extracted;
            try {
                extracted = extract(resource, expected, target, folder.equals(temporaryFolder()) ? folder : null);
            } catch (IOException | RuntimeException e) {
                tried.add("the jar's " + resource + " extracted to " + target + ": " + e);
                continue;
            }
            try {
                linker.load(extracted.toString());
                return extracted.toString();
            } catch (UnsatisfiedLinkError e) {
                tried.add("the jar's " + resource + " extracted to " + extracted + ": " + e.getMessage());
            }
        }
        throw failure(name, tried);
    }

    private UnsatisfiedLinkError failure(String name, List<String> tried) {
        StringBuilder message = new StringBuilder();
        message.append("lumetra ").append(version).append(": cannot load the library ").append(name)
                .append(" (").append(properties.apply("os.name")).append(", ")
                .append(properties.apply("os.arch")).append("). Tried, in order:");
        for (int i = 0; i < tried.size(); i++) {
            message.append("\n  ").append(i + 1).append(". ").append(tried.get(i));
        }
        return new UnsatisfiedLinkError(message.toString());
    }

    /** Where extracted libraries are kept, in order of preference. */
    List<Path> cacheFolders() {
        List<Path> folders = new ArrayList<>();
        String home = properties.apply("user.home");
        boolean windows = String.valueOf(properties.apply("os.name")).startsWith("Windows");
        String base = windows ? environment.apply("LOCALAPPDATA") : environment.apply("XDG_CACHE_HOME");
        Path cache = absolute(base);
        if (cache == null && absolute(home) != null) {
            cache = windows ? Paths.get(home, "AppData", "Local") : Paths.get(home, ".cache");
        }
        if (cache != null) folders.add(cache.resolve("lumetra"));
        Path temporary = temporaryFolder();
        if (temporary != null) folders.add(temporary);
        return folders;
    }

    /** The fallback under the shared temporary folder, or null without one. */
    private Path temporaryFolder() {
        Path temporary = absolute(properties.apply("java.io.tmpdir"));
        String user = String.valueOf(properties.apply("user.name")).replaceAll("[^A-Za-z0-9._-]", "_");
        return temporary == null ? null : temporary.resolve("lumetra-" + user);
    }

    private static Path absolute(String path) {
        if (path == null || path.isEmpty()) return null;
        try {
            Path p = Paths.get(path);
            return p.isAbsolute() ? p : null;
        } catch (InvalidPathException e) {
            return null;
        }
    }

    /** The SHA-256 that natives/SHA256SUMS in the jar gives for the resource. */
    String listedSha256(String resource) throws IOException {
        try (InputStream in = jar.getResourceAsStream(CHECKSUMS)) {
            if (in == null) throw new IOException("the jar has no " + CHECKSUMS);
            BufferedReader lines = new BufferedReader(new InputStreamReader(in, StandardCharsets.UTF_8));
            for (String line = lines.readLine(); line != null; line = lines.readLine()) {
                String[] fields = line.trim().split("\\s+", 2);
                if (fields.length == 2 && fields[1].replaceFirst("^\\*", "").equals(resource)) {
                    return fields[0].toLowerCase(Locale.ROOT);
                }
            }
        }
        throw new IOException(CHECKSUMS + " in the jar lists no " + resource);
    }

    /**
     * The library at {@code target}: the file already there when its SHA-256 is {@code expected},
     * otherwise a fresh copy of the jar's {@code resource}, written under a temporary name beside
     * it, checked against {@code expected} and renamed over {@code target} in one step.
     *
     * @param privateRoot a folder under a shared temporary folder that must belong to this user
     *     and be writable by no one else (the library is loaded from below it), or null
     */
    Path extract(String resource, String expected, Path target, Path privateRoot) throws IOException {
        if (privateRoot != null) createPrivateFolder(privateRoot);
        Path folder = target.getParent();
        Files.createDirectories(folder);
        Path part = null;
        try {
            if (privateRoot != null) {
                part = Files.createTempFile(folder, target.getFileName() + ".", ".part");
                checkPrivate(privateRoot, part);
            }
            if (Files.isRegularFile(target, LinkOption.NOFOLLOW_LINKS) && expected.equals(sha256(target))) {
                return target;
            }
            if (part == null) part = Files.createTempFile(folder, target.getFileName() + ".", ".part");
            String written;
            try (InputStream in = jar.getResourceAsStream(resource)) {
                if (in == null) throw new IOException("the jar has no " + resource);
                written = copy(in, part);
            }
            if (!written.equals(expected)) {
                throw new IOException("the jar's " + resource + " has SHA-256 " + written
                        + ", but " + CHECKSUMS + " lists " + expected);
            }
            try {
                Files.move(part, target, StandardCopyOption.ATOMIC_MOVE, StandardCopyOption.REPLACE_EXISTING);
            } catch (IOException e) {
                // Windows cannot replace a library another JVM has loaded; that one is as good.
                if (Files.isRegularFile(target, LinkOption.NOFOLLOW_LINKS) && expected.equals(sha256(target))) {
                    return target;
                }
                throw e;
            }
        } finally {
            if (part != null) Files.deleteIfExists(part);
        }
        return target;
    }

    private static void createPrivateFolder(Path folder) throws IOException {
        if (!Files.getFileStore(folder.getParent()).supportsFileAttributeView(PosixFileAttributeView.class)) {
            Files.createDirectories(folder);
            return;
        }
        try {
            Files.createDirectory(folder, PosixFilePermissions.asFileAttribute(
                    PosixFilePermissions.fromString("rwx------")));
        } catch (FileAlreadyExistsException e) {
            // checked by checkPrivate once a file of this user exists inside it
        }
    }

    /** The folder must belong to the owner of {@code mine} and be writable by no one else. */
    private static void checkPrivate(Path folder, Path mine) throws IOException {
        PosixFileAttributeView view = Files.getFileAttributeView(folder, PosixFileAttributeView.class,
                LinkOption.NOFOLLOW_LINKS);
        if (view == null) return;
        PosixFileAttributes attributes = view.readAttributes();
        Set<PosixFilePermission> permissions = attributes.permissions();
        if (!attributes.isDirectory() || !attributes.owner().equals(Files.getOwner(mine))
                || permissions.contains(PosixFilePermission.GROUP_WRITE)
                || permissions.contains(PosixFilePermission.OTHERS_WRITE)) {
            throw new IOException(folder + " is not a folder of this user only");
        }
    }

    /** Copies the stream into the file and returns its SHA-256 in lower-case hex. */
    private static String copy(InputStream in, Path file) throws IOException {
        MessageDigest digest = sha256Digest();
        try (OutputStream out = Files.newOutputStream(file)) {
            byte[] buffer = new byte[65536];
            for (int n = in.read(buffer); n >= 0; n = in.read(buffer)) {
                digest.update(buffer, 0, n);
                out.write(buffer, 0, n);
            }
        }
        return hex(digest.digest());
    }

    static String sha256(Path file) throws IOException {
        MessageDigest digest = sha256Digest();
        try (InputStream in = Files.newInputStream(file)) {
            byte[] buffer = new byte[65536];
            for (int n = in.read(buffer); n >= 0; n = in.read(buffer)) digest.update(buffer, 0, n);
        }
        return hex(digest.digest());
    }

    private static MessageDigest sha256Digest() {
        try {
            return MessageDigest.getInstance("SHA-256");
        } catch (NoSuchAlgorithmException e) {
            throw new IllegalStateException("every JVM provides SHA-256", e);
        }
    }

    private static String hex(byte[] bytes) {
        StringBuilder s = new StringBuilder(bytes.length * 2);
        for (byte b : bytes) s.append(Character.forDigit((b >> 4) & 15, 16)).append(Character.forDigit(b & 15, 16));
        return s.toString();
    }
}
