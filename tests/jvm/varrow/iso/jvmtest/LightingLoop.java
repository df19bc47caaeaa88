package varrow.iso.jvmtest;

import static org.junit.jupiter.api.Assertions.assertTrue;

import java.util.concurrent.atomic.AtomicLong;
import java.util.concurrent.atomic.AtomicReference;
import java.util.concurrent.locks.LockSupport;
import varrow.iso.LightingJNI;

/** A real lighting thread: loops DoLightingUpdateNew(System.nanoTime()) until stopped. */
final class LightingLoop {
    private final Thread thread;
    private volatile boolean running = true;
    private final AtomicLong calls = new AtomicLong();
    private final AtomicReference<Throwable> failure = new AtomicReference<>();

    LightingLoop() {
        thread = new Thread(this::loop, "lumetra-lighting");
        thread.setDaemon(true);
        thread.start();
    }

    private void loop() {
        try {
            while (running) {
                long start = System.nanoTime();
                LightingJNI.DoLightingUpdateNew(start);
                calls.incrementAndGet();
                if (System.nanoTime() - start < 50_000) LockSupport.parkNanos(100_000);
            }
        } catch (Throwable t) {
            failure.set(t);
        }
    }

    long calls() {
        return calls.get();
    }

    /** Stops the thread and waits for it; the lighting thread is idle afterwards. */
    void stop() throws InterruptedException {
        running = false;
        thread.join(30_000);
        assertTrue(!thread.isAlive(), "lighting thread stopped");
        Throwable t = failure.get();
        if (t != null) throw new AssertionError("lighting thread failed", t);
    }

    /** Waits until WaitingForMain() reports results, failing after 20 seconds. */
    static void awaitResults() {
        long deadline = System.nanoTime() + 20_000_000_000L;
        while (!LightingJNI.WaitingForMain()) {
            assertTrue(System.nanoTime() < deadline, "results within 20 s");
            LockSupport.parkNanos(100_000);
        }
    }
}
