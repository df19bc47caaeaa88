package varrow.iso.jvmtest;

import java.lang.reflect.InvocationTargetException;
import java.lang.reflect.Method;
import java.lang.reflect.Modifier;
import java.util.ArrayList;
import java.util.Comparator;
import java.util.List;
import varrow.iso.LightingJNI;

/**
 * A small test runner for the tests that go through the real JVM: runs every {@link Case} method
 * of the classes named on the command line, in name order, and ends with the line
 * "N passed, M failed". The exit status is 1 when a case failed.
 *
 * <p>The library's state is process-wide, so after each case the runner calls
 * {@code LightingJNI.destroy()}; a case that starts a lighting thread stops it before returning.
 */
public final class JvmTestMain {
    private JvmTestMain() {}

    public static void main(String[] args) throws Exception {
        if (args.length == 0) {
            System.err.println("usage: JvmTestMain <test class>...");
            System.exit(2);
        }
        int passed = 0;
        int failed = 0;
        for (String className : args) {
            Class<?> testClass = Class.forName(className);
            for (Method method : cases(testClass)) {
                String name = testClass.getSimpleName() + "." + method.getName();
                long start = System.nanoTime();
                try {
                    method.invoke(null);
                    passed++;
                    System.out.printf("PASS %s (%d ms)%n", name, (System.nanoTime() - start) / 1_000_000);
                } catch (InvocationTargetException e) {
                    failed++;
                    System.out.println("FAIL " + name + ": " + e.getCause());
                    e.getCause().printStackTrace(System.out);
                } finally {
                    LightingJNI.destroy();
                }
            }
        }
        System.out.println(passed + " passed, " + failed + " failed");
        System.exit(failed == 0 && passed > 0 ? 0 : 1);
    }

    private static List<Method> cases(Class<?> testClass) {
        List<Method> cases = new ArrayList<>();
        for (Method method : testClass.getDeclaredMethods()) {
            if (method.isAnnotationPresent(Case.class)) {
                int modifiers = method.getModifiers();
                if (!Modifier.isStatic(modifiers) || method.getParameterCount() != 0) {
                    throw new IllegalStateException(method + ": a @Case must be static, without parameters");
                }
                method.setAccessible(true);
                cases.add(method);
            }
        }
        cases.sort(Comparator.comparing(Method::getName));
        return cases;
    }
}
