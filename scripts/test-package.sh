#!/usr/bin/env bash
# Tests the release archive (scripts/package.sh) as a game programmer meets it: unpacked in a
# folder of its own, away from the build folders.
#
#  1. the archive holds exactly the release's files, and SHA256SUMS matches them;
#  2. every artefact carries the version: the jar's manifest, the SONAME of the Linux libraries,
#     the version resource of the DLLs; the jar holds the four natives of the archive;
#  3. on the 64-bit JVM, a small program against the jar alone (no java.library.path, an empty
#     cache folder) lights a chunk and reads a square: the jar extracts its library; a second
#     start reuses the extracted file; the demo runs with java -jar; the jar run as a program
#     (lumetra-replay) replays the committed recording of the demo with its stored hash;
#  4. a game's own LightingJNI that calls System.loadLibrary works with the plain natives/ file;
#  5. the golden scenario runs against the archive's lumetra64.dll and lumetra32.dll under wine
#     and liblumetra32.so under qemu-i386, as the builds run it, with the committed results.
# It uses the builds' golden programs and wine prefixes, so it runs after scripts/test.sh's builds.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

version=$(cat build/default/lumetra-version.txt)
name="lumetra-${version}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
pass() { echo "ok: $*"; }

unzip -q "dist/${name}.zip" -d "$work"
release="$work/$name"
cd "$release"

# 1. Contents and sums.
expected="CHANGELOG.md LICENSE README.md SHA256SUMS ${name}-javadoc.jar ${name}-sources.jar
${name}.jar lumetra-demo-${version}.jar natives/linux-x86/liblumetra32.so
natives/linux-x86_64/liblumetra64.so natives/windows-x86/lumetra32.dll
natives/windows-x86_64/lumetra64.dll"
actual=$(find . -type f | sed 's|^\./||' | LC_ALL=C sort | tr '\n' ' ')
if [ "$(echo $expected)" = "$(echo $actual)" ]; then pass "the archive holds the release's 12 files"
else fail "archive contents: $actual"; fi
if sha256sum --check --strict --quiet SHA256SUMS; then pass "SHA256SUMS"; else fail "SHA256SUMS"; fi

# 2. Versions, and the jar's copies of the natives.
manifest=$(unzip -p "${name}.jar" META-INF/MANIFEST.MF | tr -d '\r')
grep -qx "Lumetra-Version: ${version}" <<<"$manifest" && pass "manifest Lumetra-Version ${version}" ||
  fail "manifest: $manifest"
for native in natives/*/*; do
  sum=$(unzip -p "${name}.jar" "$native" | sha256sum | cut -d' ' -f1)
  grep -q "^${sum}  ${native}\$" SHA256SUMS && grep -q "^${sum}  ${native}\$" <(unzip -p "${name}.jar" natives/SHA256SUMS) ||
    fail "the jar's ${native} differs from the archive's, or its natives/SHA256SUMS does"
  # The packed (stripped) file keeps its version, its exports and its hardening.
  case "$native" in
    *64.so) build=default bits=64 ;;
    *32.so) build=linux32 bits=32 ;;
    *64.dll) build=mingw64 bits=64 mingw=x86_64-w64-mingw32 ;;
    *) build=mingw32 bits=32 mingw=i686-w64-mingw32 ;;
  esac
  case "$native" in
    *.so) version_check=(-DFORMAT=ELF -DTOOL=readelf)
          exports_check=(-DFORMAT=ELF -DNM=nm -DREADELF=readelf
                         -DIMPORTS=libstdc++.so.6,libm.so.6,libgcc_s.so.1,libc.so.6)
          hardening_check=(-DFORMAT=ELF -DTOOL=readelf -DFORTIFY=1
                           "-DCOMPILE_COMMANDS=$root/build/$build/compile_commands.json") ;;
    *) version_check=(-DFORMAT=PE "-DTOOL=$mingw-windres")
       exports_check=("-DOBJDUMP=$mingw-objdump" "-DDECORATED=$([ $bits = 32 ] && echo ON || echo OFF)"
                      -DIMPORTS=KERNEL32.dll,msvcrt.dll)
       hardening_check=(-DFORMAT=PE "-DTOOL=$mingw-objdump") ;;
  esac
  cmake "${version_check[@]}" "-DLIBRARY=$native" "-DVERSION=$version" \
    -P "$root/cmake/check-version-info.cmake" >/dev/null || fail "the version of $native"
  cmake "${exports_check[@]}" "-DDLL=$native" "-DJAVA_SOURCE=$root/java/varrow/iso/LightingJNI.java" \
    -P "$root/cmake/check-exports.cmake" >/dev/null || fail "the exports and imports of $native"
  cmake "${hardening_check[@]}" "-DBITS=$bits" "-DLIBRARY=$native" \
    -P "$root/tests/hardening/check-hardening.cmake" >/dev/null || fail "the hardening of $native"
done
[ $failures = 0 ] && pass "the natives: the version, the 43 exports, the hardening; the jar holds the same files"

# 3. The jar alone on the 64-bit JVM: no java.library.path, no LD_LIBRARY_PATH, an empty cache.
java_run() {  # java_run <log> <java arguments...>: -Xcheck:jni, and no JNI warning allowed
  local log=$1
  shift
  env -u LD_LIBRARY_PATH XDG_CACHE_HOME="$work/cache" java -Xcheck:jni -Djava.awt.headless=true "$@" >"$log" 2>&1 &&
    ! grep -q "WARNING in native method\|FATAL ERROR in native method" "$log"
}
javac -d "$work/smoke" -cp "${name}.jar" "$root/tests/jvm/package/PackageSmoke.java"
extracted="$work/cache/lumetra/${version}/linux-x86_64/liblumetra64.so"
if java_run "$work/jar.log" -cp "${name}.jar:$work/smoke" PackageSmoke &&
   grep -q "^version ${version}, publications 2" "$work/jar.log" && cmp -s "$extracted" natives/linux-x86_64/liblumetra64.so; then
  pass "the jar alone: $(cat "$work/jar.log"), library extracted to the cache folder"
else
  fail "the jar alone: $(cat "$work/jar.log")"
fi
touch -d '2001-01-01' "$extracted" 2>/dev/null || true  # a rewrite would show in its time stamp
before=$(stat -c '%i %Y' "$extracted" 2>/dev/null || echo none)
if java_run "$work/jar2.log" -cp "${name}.jar:$work/smoke" PackageSmoke && [ "$(stat -c '%i %Y' "$extracted")" = "$before" ]; then
  pass "a second start reuses the extracted library"
else
  fail "second start: $(cat "$work/jar2.log")"
fi
if java_run "$work/demo.log" -jar "lumetra-demo-${version}.jar" --frames 4 --players 1 --pictures 1 \
     --square-px 3 --frame-ms 0 --out "$work/demo"; then
  pass "java -jar lumetra-demo-${version}.jar"
else
  fail "the demo: $(tail -5 "$work/demo.log")"
fi
replay_hash=$(sed -n 's/^total \([0-9a-f]*\)$/\1/p' "$root/tests/replay/demo.expected")
if java_run "$work/replay.log" -jar "${name}.jar" "$root/tests/replay/demo.lrec" --quiet \
     --expect "$replay_hash"; then
  pass "java -jar ${name}.jar replays the committed recording of the demo ($replay_hash)"
else
  fail "lumetra-replay from the jar: $(tail -5 "$work/replay.log")"
fi

# 4. A game's own class with System.loadLibrary and the plain file.
javac -d "$work/own" "$root/tests/jvm/package/own/varrow/iso/LightingJNI.java" "$root/tests/jvm/package/PackageSmoke.java"
if java_run "$work/own.log" -Djava.library.path=natives/linux-x86_64 -cp "$work/own" PackageSmoke; then
  pass "a game's own LightingJNI with natives/linux-x86_64: $(cat "$work/own.log")"
else
  fail "a game's own LightingJNI: $(cat "$work/own.log")"
fi

# 5. The golden scenario against the archive's 32-bit and Windows libraries.
golden() {  # golden <what> <result> <runner and program...> -- the library
  local what=$1 result=$2
  shift 2
  local code=0
  "$@" --output "$result" >"$work/golden.log" 2>&1 || code=$?
  if [ $code = 77 ]; then
    echo "skipped: $what ($(tail -1 "$work/golden.log"))"
    [ "${LUMETRA_REQUIRE_WINE32:-0}" = 1 ] && fail "$what could not run"
  elif [ $code = 0 ] && cmake "-DRESULT=${result#Z:}" "-DEXPECTED=$root/tests/golden/expected.txt" \
         -P "$root/tests/golden/compare.cmake" >>"$work/golden.log" 2>&1; then
    pass "$what: golden results"
  else
    fail "$what: $(tail -5 "$work/golden.log")"
  fi
}
qemu=(qemu-i386 -L /usr/i686-linux-gnu -E LD_LIBRARY_PATH=/usr/i686-linux-gnu/lib)
golden "natives/linux-x86/liblumetra32.so under qemu-i386" "$work/golden-linux32.txt" \
  "${qemu[@]}" "$root/build/linux32/tests/golden/lumetra_golden" --library "$release/natives/linux-x86/liblumetra32.so"
for bits in 64 32; do
  dir=windows-x86_64
  [ $bits = 32 ] && dir=windows-x86
  golden "natives/${dir}/lumetra${bits}.dll under wine" "Z:$work/golden-windows${bits}.txt" \
    "$root/build/mingw${bits}/windows/wine-run" "$root/build/mingw${bits}/tests/golden/lumetra_golden.exe" \
    --library "Z:$release/natives/${dir}/lumetra${bits}.dll"
  "$root/build/mingw${bits}/windows/wine-run" --stop || true
done

if [ $failures -ne 0 ]; then
  echo "package test: $failures failure(s)"
  exit 1
fi
echo "package test: passed"
