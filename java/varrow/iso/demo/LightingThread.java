package varrow.iso.demo;

import java.util.concurrent.atomic.AtomicLong;
import java.util.concurrent.locks.LockSupport;
import varrow.iso.LightingJNI;

/**
 * The game's lighting thread. It does one thing: call DoLightingUpdateNew with the current time
 * in nanoseconds, over and over. Each call replays what the main thread handed over and lights
 * every player state that is due; when nothing is due the call returns at once and the thread
 * rests a moment. The main thread never waits on this thread except through WaitingForMain.
 */
final class LightingThread extends Thread {
    private volatile boolean running = true;
    private final AtomicLong busyNanos = new AtomicLong();
    private final AtomicLong updates = new AtomicLong();
    private volatile Throwable failure;

    LightingThread() {
        super("lumetra-lighting");
        setDaemon(true);
    }

    @Override
    public void run() {
        try {
            while (running) {
                long start = System.nanoTime();
                LightingJNI.DoLightingUpdateNew(start);
                long spent = System.nanoTime() - start;
                busyNanos.addAndGet(spent);
                updates.incrementAndGet();
                if (spent < 50_000) LockSupport.parkNanos(200_000);  // nothing was due
            }
        } catch (Throwable t) {
            failure = t;
        }
    }

    /** Time spent inside DoLightingUpdateNew since the last call of this method, in nanoseconds. */
    long takeBusyNanos() {
        return busyNanos.getAndSet(0);
    }

    /**
     * Waits until every lighting pass that is due now has finished: until two whole updates have
     * run after this call (the second began after it, and lit whatever was waiting).
     */
    void settle() throws InterruptedException {
        long target = updates.get() + 2;
        while (updates.get() < target && isAlive()) {
            LockSupport.parkNanos(50_000);
            if (Thread.interrupted()) throw new InterruptedException();
        }
    }

    /** Stops the loop and waits for it: afterwards the library may be destroyed. */
    void finish() throws InterruptedException {
        running = false;
        join();
        if (failure != null) throw new IllegalStateException("lighting thread failed", failure);
    }
}
