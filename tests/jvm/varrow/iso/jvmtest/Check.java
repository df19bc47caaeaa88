package varrow.iso.jvmtest;

import java.util.Objects;

/** Assertions of the JVM tests; a failed check throws {@link AssertionError}. */
final class Check {
    private Check() {}

    static void isTrue(boolean condition, String what) {
        if (!condition) throw new AssertionError(what);
    }

    static void equal(Object expected, Object actual, String what) {
        if (!Objects.equals(expected, actual)) {
            throw new AssertionError(what + ": expected <" + expected + "> but was <" + actual + ">");
        }
    }

    /** A call that must fail with exactly this exception class and message. */
    interface Call {
        void run() throws Exception;
    }

    static void throwsExactly(Class<? extends Throwable> type, String message, Call call) {
        try {
            call.run();
        } catch (Throwable t) {
            if (t.getClass() != type || !message.equals(t.getMessage())) {
                throw new AssertionError("expected " + type.getName() + ": \"" + message
                        + "\" but got " + t.getClass().getName() + ": \"" + t.getMessage() + "\"", t);
            }
            return;
        }
        throw new AssertionError("expected " + type.getName() + ": \"" + message + "\" but nothing was thrown");
    }

    static void noThrow(String what, Call call) {
        try {
            call.run();
        } catch (Throwable t) {
            throw new AssertionError(what + " threw " + t, t);
        }
    }

    static final Class<IllegalArgumentException> IAE = IllegalArgumentException.class;
    static final Class<IllegalStateException> ISE = IllegalStateException.class;
}
