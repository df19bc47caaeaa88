#!/usr/bin/env bash
# Builds the four libraries and the Java jars, and writes the release a game programmer drops in:
#
#   dist/lumetra-<version>/          the release, unpacked
#   dist/lumetra-<version>.zip       the same folder in one archive
#
#   natives/linux-x86_64/liblumetra64.so      natives/windows-x86_64/lumetra64.dll
#   natives/linux-x86/liblumetra32.so         natives/windows-x86/lumetra32.dll
#   lumetra-<version>.jar             varrow.iso.LightingJNI, with the four natives inside
#   lumetra-<version>-sources.jar     its sources
#   lumetra-<version>-javadoc.jar     its documentation
#   lumetra-demo-<version>.jar        the demo: java -jar lumetra-demo-<version>.jar
#   README.md  LICENSE  CHANGELOG.md  SHA256SUMS
#
# The version is the project version of the top-level CMakeLists.txt. The builds are those of
# the presets default, linux32, mingw64 and mingw32 (build/<preset>): a preset not configured yet
# is configured, and only the targets the release needs are built, so after scripts/test.sh
# (which calls this script) nothing is rebuilt. On a fresh Debian machine the packages the
# builds need are installed first (as root, or through sudo).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

jobs=$(nproc 2>/dev/null || echo 2)
build() {
  local preset=$1
  shift
  [ -f "build/${preset}/CMakeCache.txt" ] || cmake --preset "$preset"
  cmake --build --preset "$preset" -j "$jobs" --target "$@"
}
echo "=== package: building the libraries and the jars"
build default lumetra lumetra_java lumetra_java_sources lumetra_demo
build linux32 lumetra
build mingw64 lumetra
build mingw32 lumetra

version=$(cat build/default/lumetra-version.txt)
name="lumetra-${version}"
release="dist/${name}"
rm -rf "$release" "dist/${name}.zip"
mkdir -p "$release"

# The natives, as the archive and the jar hold them: the tested builds without their debug
# information and local symbols (the default build keeps them for the debugger, the DLLs carry
# those of the static runtime). Exports, version, relocations and hardening flags stay, and
# scripts/test-package.sh checks them again in the archive.
natives=(natives/linux-x86_64/liblumetra64.so natives/linux-x86/liblumetra32.so
         natives/windows-x86_64/lumetra64.dll natives/windows-x86/lumetra32.dll)
builds=(build/default/lib/liblumetra64.so build/linux32/lib/liblumetra32.so
        build/mingw64/lib/lumetra64.dll build/mingw32/lib/lumetra32.dll)
strips=(strip i686-linux-gnu-strip x86_64-w64-mingw32-strip i686-w64-mingw32-strip)
for i in "${!natives[@]}"; do
  mkdir -p "$(dirname "${release}/${natives[i]}")"
  "${strips[i]}" --strip-unneeded -o "${release}/${natives[i]}" "${builds[i]}"
done

# The class jar with the natives and their SHA-256 (natives/SHA256SUMS), which the loader checks
# every extracted copy against.
jar_tree=$(mktemp -d)
trap 'rm -rf "$jar_tree"' EXIT
cp -r "${release}/natives" "$jar_tree/"
(cd "$release" && sha256sum "${natives[@]}") >"$jar_tree/natives/SHA256SUMS"
cp "build/default/java/${name}.jar" "${release}/${name}.jar"
jar --update --file "${release}/${name}.jar" -C "$jar_tree" natives
cp "build/default/java/${name}-sources.jar" "build/default/java/${name}-javadoc.jar" "$release/"
cp build/default/java/lumetra-demo.jar "${release}/lumetra-demo-${version}.jar"
cp README.md LICENSE CHANGELOG.md "$release/"

(cd "$release" && find . -type f ! -name SHA256SUMS | sed 's|^\./||' | LC_ALL=C sort |
   xargs sha256sum >SHA256SUMS)
(cd dist && zip -q -r -X "${name}.zip" "$name")

echo "=== package: dist/${name}.zip"
(cd "$release" && find . -type f | sed 's|^\./||' | LC_ALL=C sort | xargs ls -l |
   awk '{ printf "  %10d  %s\n", $5, $9 }')
