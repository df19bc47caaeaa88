package varrow.iso.replay;

import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;

/**
 * A recording read back: every native call the library recorded, in the order the calls were
 * made. The layout is docs/recording.md (and src/native/recording_format.h, which writes it).
 */
final class Recording {
    static final int FORMAT_VERSION = 1;

    /** The 43 methods by record id (alphabetical order of the exported names), with their signatures. */
    static final String[] NAMES = {
        "DoLightingUpdateNew", "WaitingForMain", "addLight", "addRoomLight", "addTempLight",
        "chunkBeginUpdate", "chunkEndUpdate", "chunkLightingDone", "configure", "destroy", "getCanSee",
        "getCouldSee", "getDarkMulti", "getLightInfo", "getSeen", "getSquareLighting", "getTargetDarkMulti",
        "getVertLight", "playerSet", "removeLight", "removeRoomLight", "removeTorch", "scrollDown",
        "scrollLeft", "scrollRight", "scrollUp", "setLightActive", "setLightColor", "setRoomLightActive",
        "squareAddCurtain", "squareAddDoor", "squareAddThumpable", "squareAddWindow", "squareBeginUpdate",
        "squareEndUpdate", "squareSet", "squareSetNull", "stateBeginUpdate", "stateEndFrame",
        "stateEndUpdate", "stateUpdateCounter", "teleport", "updateTorch",
    };
    /** Argument letters: i int, f float, z boolean, j long, a int[]. */
    static final String[] ARGUMENTS = {
        "j", "", "iiiiifffiz", "iiiiiiiiz", "iiiiifffi", "ii", "", "ii", "f", "", "iiii", "iiii", "iiii",
        "iiiii", "iiii", "iiiia", "iiii", "iiiii", "fffffzzzzfff", "i", "i", "i", "i", "i", "i", "i", "iz",
        "ifff", "iz", "iz", "zzz", "zzzz", "zzz", "iii", "", "zzzzziii", "iii", "iiiii", "fffffffzf", "", "i",
        "iii", "ifffffffzfi",
    };
    /** Result letters: v void, z boolean, i int, f float. */
    static final String RESULTS = "vzvvvvvzvvzzffzzfivvvvvvvvvvvvvvvvvvvvvvivv";

    static final int DO_LIGHTING_UPDATE_NEW = 0;
    static final int WAITING_FOR_MAIN = 1;
    static final int ADD_LIGHT = 2;
    static final int ADD_ROOM_LIGHT = 3;
    static final int ADD_TEMP_LIGHT = 4;
    static final int CHUNK_BEGIN_UPDATE = 5;
    static final int CHUNK_END_UPDATE = 6;
    static final int CHUNK_LIGHTING_DONE = 7;
    static final int CONFIGURE = 8;
    static final int DESTROY = 9;
    static final int GET_CAN_SEE = 10;
    static final int GET_COULD_SEE = 11;
    static final int GET_DARK_MULTI = 12;
    static final int GET_LIGHT_INFO = 13;
    static final int GET_SEEN = 14;
    static final int GET_SQUARE_LIGHTING = 15;
    static final int GET_TARGET_DARK_MULTI = 16;
    static final int GET_VERT_LIGHT = 17;
    static final int PLAYER_SET = 18;
    static final int REMOVE_LIGHT = 19;
    static final int REMOVE_ROOM_LIGHT = 20;
    static final int REMOVE_TORCH = 21;
    static final int SCROLL_DOWN = 22;
    static final int SCROLL_LEFT = 23;
    static final int SCROLL_RIGHT = 24;
    static final int SCROLL_UP = 25;
    static final int SET_LIGHT_ACTIVE = 26;
    static final int SET_LIGHT_COLOR = 27;
    static final int SET_ROOM_LIGHT_ACTIVE = 28;
    static final int SQUARE_ADD_CURTAIN = 29;
    static final int SQUARE_ADD_DOOR = 30;
    static final int SQUARE_ADD_THUMPABLE = 31;
    static final int SQUARE_ADD_WINDOW = 32;
    static final int SQUARE_BEGIN_UPDATE = 33;
    static final int SQUARE_END_UPDATE = 34;
    static final int SQUARE_SET = 35;
    static final int SQUARE_SET_NULL = 36;
    static final int STATE_BEGIN_UPDATE = 37;
    static final int STATE_END_FRAME = 38;
    static final int STATE_END_UPDATE = 39;
    static final int STATE_UPDATE_COUNTER = 40;
    static final int TELEPORT = 41;
    static final int UPDATE_TORCH = 42;

    /** What a stateEndUpdate did. */
    static final int WAITED = 0;
    static final int STARTED = 1;
    static final int PUBLISHED = 2;

    /** Classes of exceptions. */
    static final int OTHER = 0;
    static final int ILLEGAL_ARGUMENT = 1;
    static final int ILLEGAL_STATE = 2;
    static final int OUT_OF_MEMORY = 3;

    /** Why a recording ended. */
    static final String[] END_REASONS = {"?", "the process exited", "the size limit was reached", "stopped"};

    /** One recorded call. */
    static final class Call {
        int index;      // place in calls
        int method;
        int thread;
        long seq;
        int[] args;     // ints, float bits, raw boolean bytes, int[] lengths (-1: null)
        long time;      // DoLightingUpdateNew's argument
        int result;     // a boolean's raw byte, an int, a float's bits
        boolean hasSquareHash;
        int squareHash;
        int handOver;   // stateEndUpdate
        boolean threw;
        int thrown;
        String message = "";
        long seqEnd;    // DoLightingUpdateNew: the sequence number after it ended
        int finished;   // bit i: it lit player i
        int count = 1;  // updates the record stands for

        float floatArg(int i) {
            return Float.intBitsToFloat(args[i]);
        }

        boolean boolArg(int i) {
            return args[i] != 0;
        }

        boolean isLighting() {
            return method == DO_LIGHTING_UPDATE_NEW;
        }

        /** "name(a, b, c)". */
        String describe() {
            StringBuilder text = new StringBuilder(NAMES[method]).append('(');
            String sig = ARGUMENTS[method];
            for (int k = 0, a = 0; k < sig.length(); k++) {
                if (k > 0) text.append(", ");
                char c = sig.charAt(k);
                if (c == 'j') {
                    text.append(time);
                } else if (c == 'f') {
                    text.append(floatArg(a++));
                } else if (c == 'z') {
                    text.append(args[a++] != 0);
                } else {
                    text.append(args[a++]);
                }
            }
            return text.append(')').toString();
        }
    }

    final int version;
    final Map<String, String> header;
    final List<Call> calls;
    final int threads;
    final boolean ended;
    final int endReason;
    /** The file ends inside a block: the process died while writing it. */
    final boolean cutShort;

    private Recording(int version, Map<String, String> header, List<Call> calls, int threads, boolean ended,
            int endReason, boolean cutShort) {
        this.version = version;
        this.header = header;
        this.calls = calls;
        this.threads = threads;
        this.ended = ended;
        this.endReason = endReason;
        this.cutShort = cutShort;
    }

    /** Reads bytes front to back. */
    private static final class Bytes {
        private final byte[] data;
        private int pos;
        private final int end;

        Bytes(byte[] data, int pos, int end) {
            this.data = data;
            this.pos = pos;
            this.end = end;
        }

        boolean atEnd() {
            return pos >= end;
        }

        int left() {
            return end - pos;
        }

        int u8() throws IOException {
            if (pos >= end) throw new IOException("cut short");
            return data[pos++] & 0xFF;
        }

        long varint() throws IOException {
            long v = 0;
            for (int shift = 0; shift < 64; shift += 7) {
                int b = u8();
                v |= (long) (b & 0x7F) << shift;
                if ((b & 0x80) == 0) return v;
            }
            throw new IOException("a number is too long");
        }

        int u32() throws IOException {
            int v = 0;
            for (int k = 0; k < 4; k++) v |= u8() << (8 * k);
            return v;
        }

        int zigzag32() throws IOException {
            int v = (int) varint();
            return (v >>> 1) ^ -(v & 1);
        }

        long zigzag64() throws IOException {
            long v = varint();
            return (v >>> 1) ^ -(v & 1);
        }

        int position() {
            return pos;
        }

        void skip(int n) {
            pos += n;
        }
    }

    /** Calls made up by a program (tests): numbered in the order given, one thread, ended. */
    static Recording of(List<Call> calls) {
        for (int i = 0; i < calls.size(); i++) calls.get(i).index = i;
        return new Recording(FORMAT_VERSION, new LinkedHashMap<String, String>(), calls, 1, true, 3, false);
    }

    static Recording read(Path path) throws IOException {
        return parse(Files.readAllBytes(path));
    }

    static Recording parse(byte[] bytes) throws IOException {
        Bytes in = new Bytes(bytes, 0, bytes.length);
        if (bytes.length < 6 || bytes[0] != 'L' || bytes[1] != 'R' || bytes[2] != 'E' || bytes[3] != 'C') {
            throw new IOException("not a lumetra recording (no LREC at its start)");
        }
        in.skip(4);
        int version = in.u8() | in.u8() << 8;
        if (version != FORMAT_VERSION) {
            throw new IOException("recording format " + version + "; this replay knows " + FORMAT_VERSION);
        }
        int textLength = (int) in.varint();
        if (in.left() < textLength) throw new IOException("the header is cut short");
        String text = new String(bytes, in.position(), textLength, StandardCharsets.UTF_8);
        in.skip(textLength);
        Map<String, String> header = new LinkedHashMap<>();
        for (String line : text.split("\n")) {
            int eq = line.indexOf('=');
            if (eq > 0) header.put(line.substring(0, eq), line.substring(eq + 1));
        }

        List<ByteArrayOutputStream> streams = new ArrayList<>();
        boolean ended = false;
        boolean cutShort = false;
        int endReason = 0;
        try {
            while (!in.atEnd()) {
                int tag = in.u8();
                if (tag == 'E') {
                    ended = true;
                    endReason = in.u8();
                    break;
                }
                if (tag != 'B') throw new IOException("unknown block tag " + tag);
                long thread = in.varint();
                long length = in.varint();
                if (thread > 4096 || length > in.left()) {
                    cutShort = true;
                    break;
                }
                while (streams.size() <= thread) streams.add(new ByteArrayOutputStream());
                streams.get((int) thread).write(bytes, in.position(), (int) length);
                in.skip((int) length);
            }
        } catch (IOException e) {
            cutShort = true;  // the writer died in the middle of a block header
        }

        List<List<Call>> byThread = new ArrayList<>();
        for (int t = 0; t < streams.size(); t++) {
            byte[] data = streams.get(t).toByteArray();
            List<Call> list = new ArrayList<>();
            Bytes records = new Bytes(data, 0, data.length);
            long lastSeq = 0;
            long lastLong = 0;
            while (!records.atEnd()) {
                Call c = decode(records, t, lastSeq, lastLong);
                lastSeq = c.seq;
                if (c.isLighting()) lastLong = c.time;
                list.add(c);
            }
            byThread.add(list);
        }
        // The threads' calls merged by sequence number.
        List<Call> calls = new ArrayList<>();
        int[] next = new int[byThread.size()];
        while (true) {
            int best = -1;
            for (int t = 0; t < byThread.size(); t++) {
                if (next[t] < byThread.get(t).size()
                        && (best < 0 || byThread.get(t).get(next[t]).seq < byThread.get(best).get(next[best]).seq)) {
                    best = t;
                }
            }
            if (best < 0) break;
            Call c = byThread.get(best).get(next[best]++);
            c.index = calls.size();
            calls.add(c);
        }
        return new Recording(version, header, calls, streams.size(), ended, endReason, cutShort);
    }

    private static Call decode(Bytes in, int thread, long lastSeq, long lastLong) throws IOException {
        Call c = new Call();
        int first = in.u8();
        c.method = first & 0x3F;
        if (c.method >= NAMES.length) throw new IOException("unknown method id " + c.method);
        c.thread = thread;
        c.threw = (first & 0x80) != 0;
        c.seq = lastSeq + ((first & 0x40) != 0 ? in.varint() : 1);
        String sig = ARGUMENTS[c.method];
        c.args = new int[sig.length()];
        int n = 0;
        for (int k = 0; k < sig.length(); k++) {
            switch (sig.charAt(k)) {
                case 'i':
                case 'a':
                    c.args[n++] = in.zigzag32();
                    break;
                case 'f':
                    c.args[n++] = in.u32();
                    break;
                case 'z':
                    c.args[n++] = in.u8();
                    break;
                default:  // 'j'
                    c.time = lastLong + in.zigzag64();
                    break;
            }
        }
        switch (RESULTS.charAt(c.method)) {
            case 'z':
                c.result = in.u8();
                break;
            case 'i':
                c.result = in.zigzag32();
                break;
            case 'f':
                c.result = in.u32();
                break;
            default:
                break;
        }
        if (c.isLighting()) {
            c.seqEnd = c.seq + in.varint();
            c.finished = in.u8();
            c.count = (int) in.varint() + 1;
        }
        if (c.method == GET_SQUARE_LIGHTING && !c.threw && c.result != 0) {
            c.hasSquareHash = true;
            c.squareHash = in.u32();
        }
        if (c.method == STATE_END_UPDATE) c.handOver = in.u8();
        if (c.threw) {
            c.thrown = in.u8();
            int length = (int) in.varint();
            StringBuilder message = new StringBuilder();
            for (int k = 0; k < length; k++) message.append((char) in.u8());
            c.message = message.toString();
        }
        return c;
    }

    /** The calls whose answers a replay hashes: everything that reads published results. */
    static boolean isHashedQuery(int method) {
        switch (method) {
            case GET_SEEN:
            case GET_CAN_SEE:
            case GET_COULD_SEE:
            case GET_DARK_MULTI:
            case GET_TARGET_DARK_MULTI:
            case GET_LIGHT_INFO:
            case GET_VERT_LIGHT:
            case GET_SQUARE_LIGHTING:
            case CHUNK_LIGHTING_DONE:
            case STATE_UPDATE_COUNTER:
                return true;
            default:
                return false;
        }
    }

    /** The answer of a call as the hash takes it: a boolean as 0 or 1. */
    static int answerValue(int method, int result) {
        return RESULTS.charAt(method) == 'z' ? (result != 0 ? 1 : 0) : result;
    }

    /** The hash of the recorded answers: what a replay's answers must hash to. */
    long answerHash() {
        AnswerHash hash = new AnswerHash();
        for (Call c : calls) {
            if (!isHashedQuery(c.method)) continue;
            if (c.threw) {
                hash.threw(c.method, c.thrown);
            } else {
                hash.answered(c.method, answerValue(c.method, c.result), c.hasSquareHash, c.squareHash);
            }
        }
        return hash.value();
    }

    /**
     * FNV-1a (64 bits) over a sequence of answers: per call the method id, then 0xFF and the class
     * of an exception, or the answer as 4 little-endian bytes followed, for a getSquareLighting that
     * answered true, by {@link #squareHash}.
     */
    static final class AnswerHash {
        private long h = 0xcbf29ce484222325L;

        void answered(int method, int value, boolean hasSquare, int squareHash) {
            b(method);
            u32(value);
            if (hasSquare) u32(squareHash);
        }

        void threw(int method, int kind) {
            b(method);
            b(0xFF);
            b(kind);
        }

        long value() {
            return h;
        }

        private void b(int v) {
            h = (h ^ (v & 0xFF)) * 0x100000001b3L;
        }

        private void u32(int v) {
            for (int k = 0; k < 4; k++) b(v >>> (8 * k));
        }
    }

    /** FNV-1a (32 bits) of a getSquareLighting answer: its 13 + 6n ints, each as 4 little-endian bytes. */
    static int squareHash(int[] out) {
        int n = Math.max(0, Math.min(5, out[12]));
        int h = 0x811c9dc5;
        for (int i = 0; i < 13 + 6 * n; i++) {
            for (int k = 0; k < 4; k++) h = (h ^ (out[i] >>> (8 * k) & 0xFF)) * 16777619;
        }
        return h;
    }
}
