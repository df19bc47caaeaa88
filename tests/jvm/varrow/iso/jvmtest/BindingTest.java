package varrow.iso.jvmtest;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.lang.reflect.InvocationTargetException;
import java.lang.reflect.Method;
import java.lang.reflect.Modifier;
import java.util.HashMap;
import java.util.LinkedHashSet;
import java.util.Map;
import java.util.Set;
import java.util.TreeSet;
import org.junit.jupiter.api.Test;
import varrow.iso.LightingJNI;

/** The real LightingJNI class loads the built library and every one of its natives binds. */
class BindingTest extends EngineTest {
    /**
     * One valid session that calls each of the 43 natives at least once, in an order the library
     * accepts, through reflection: a native that does not bind fails with UnsatisfiedLinkError,
     * and a native declared by the class but missing from this script fails the coverage check.
     */
    private static final Object[][] SESSION = {
        {"configure", 0.002f},
        {"addLight", 1, 5, 5, 0, 4, 1f, 0.5f, 0.25f, 0, true},
        {"setLightActive", 1, true},
        {"setLightColor", 1, 0.9f, 0.6f, 0.3f},
        {"addRoomLight", 1, 1, 1, 2, 2, 0, 3, 3, true},
        {"setRoomLightActive", 1, false},
        {"addTempLight", 2, 6, 6, 0, 3, 1f, 1f, 1f, 5},
        {"updateTorch", 1, 5.5f, 5.5f, 0f, 1f, 0f, 6f, 1f, true, 0.8f, 0},
        {"stateBeginUpdate", 0, 0, 0, 1, 1},
        {"chunkBeginUpdate", 0, 0},
        {"squareBeginUpdate", 0, 0, 0},
        {"squareSet", true, true, true, true, false, 0, 1, 1},
        {"squareAddCurtain", 0x10, false},
        {"squareAddDoor", true, false, true},
        {"squareAddThumpable", false, false, true, false},
        {"squareAddWindow", false, false, false},
        {"squareEndUpdate"},
        {"squareSetNull", 1, 1, 0},
        {"chunkEndUpdate"},
        {"chunkLightingDone", 0, 0},
        {"playerSet", 0.5f, 0.5f, 0f, 1f, 0f, false, false, false, false, 0.5f, 3f, -0.2f},
        {"scrollRight", 0},
        {"scrollLeft", 0},
        {"scrollDown", 0},
        {"scrollUp", 0},
        {"teleport", 0, 0, 0},
        {"stateEndFrame", 0.5f, 0.5f, 0.5f, 1f, 0f, 1f, 0f, false, 0f},
        {"stateEndUpdate"},
        {"DoLightingUpdateNew", 1_000_000_000L},
        {"WaitingForMain"},
        {"stateBeginUpdate", 0, 0, 0, 1, 1},
        {"stateEndUpdate"},
        {"stateUpdateCounter", 0},
        {"getSeen", 0, 0, 0, 0},
        {"getCanSee", 0, 0, 0, 0},
        {"getCouldSee", 0, 0, 0, 0},
        {"getDarkMulti", 0, 0, 0, 0},
        {"getTargetDarkMulti", 0, 0, 0, 0},
        {"getLightInfo", 0, 0, 0, 0, 1},
        {"getVertLight", 0, 0, 0, 0, 2},
        {"getSquareLighting", 0, 0, 0, 0, new int[43]},
        {"removeLight", 1},
        {"removeRoomLight", 1},
        {"removeTorch", 1},
        {"destroy"},
    };

    @Test
    void everyNativeBindsAndRunsInOneSession() throws Exception {
        Map<String, Method> natives = new HashMap<>();
        for (Method m : LightingJNI.class.getDeclaredMethods()) {
            if (Modifier.isNative(m.getModifiers())) {
                assertTrue(Modifier.isStatic(m.getModifiers()), m.getName() + " is static");
                natives.put(m.getName(), m);
            }
        }
        assertEquals(43, natives.size(), "native methods declared by LightingJNI");

        Map<String, Object> results = new HashMap<>();
        Set<String> called = new LinkedHashSet<>();
        for (Object[] call : SESSION) {
            String name = (String) call[0];
            Method method = natives.get(name);
            assertTrue(method != null, "LightingJNI declares " + name);
            Object[] args = new Object[call.length - 1];
            System.arraycopy(call, 1, args, 0, args.length);
            try {
                results.put(name, method.invoke(null, args));
            } catch (InvocationTargetException e) {
                throw new AssertionError(name + " threw " + e.getCause(), e.getCause());
            }
            called.add(name);
        }
        Set<String> missing = new TreeSet<>(natives.keySet());
        missing.removeAll(called);
        assertEquals(new TreeSet<String>(), missing, "natives the session did not call");

        // The session published one lighting pass: the state started at the first
        // stateEndUpdate, the pass ran, and the second update handed the results over.
        assertEquals(Boolean.TRUE, results.get("WaitingForMain"), "results waiting after the pass");
        assertEquals(1, results.get("stateUpdateCounter"), "publications counted");
        assertEquals(Boolean.TRUE, results.get("getSquareLighting"), "square inside the published window");
        assertEquals(Boolean.FALSE, LightingJNI.WaitingForMain(), "nothing waiting after destroy");
        assertEquals(-1, LightingJNI.stateUpdateCounter(0), "empty slot after destroy");
    }

    @Test
    void libraryNameFollowsTheDataModel() {
        String model = System.getProperty("sun.arch.data.model");
        String expected = "32".equals(model) ? "lumetra32" : "lumetra64";
        assertEquals(expected, LightingJNI.libraryName(), "library name for data model " + model);
    }
}
