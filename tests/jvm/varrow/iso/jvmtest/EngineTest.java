package varrow.iso.jvmtest;

import org.junit.jupiter.api.AfterEach;
import varrow.iso.LightingJNI;

/**
 * Base of the test classes that drive the library. Its state is process-wide, so every test
 * ends with {@code LightingJNI.destroy()}; a test that starts a lighting thread stops it before
 * it returns.
 */
abstract class EngineTest {
    @AfterEach
    final void destroyLibraryState() {
        LightingJNI.destroy();
    }
}
