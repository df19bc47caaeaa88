// The 43 exports of a built lumetra library, looked up at run time by their exported names, the
// way the JVM binds a native method: on 64-bit Windows and on Linux the plain JNI name
// (Java_varrow_iso_LightingJNI_<method>), on 32-bit Windows the standard-call name
// _Java_varrow_iso_LightingJNI_<method>@N. The golden run calls the library through these
// pointers only, so what it checks is the shipped library itself, not the engine's objects.
#pragma once

#include <varrow_iso_LightingJNI.h>

#include <string>

namespace lumetra::golden {

// clang-format off
#define LUMETRA_GOLDEN_EXPORTS(X) \
    X(DoLightingUpdateNew) X(WaitingForMain) X(stateBeginUpdate) X(stateEndFrame) \
    X(stateEndUpdate) X(stateUpdateCounter) X(configure) X(destroy) X(scrollLeft) \
    X(scrollRight) X(scrollUp) X(scrollDown) X(teleport) X(playerSet) X(chunkBeginUpdate) \
    X(chunkEndUpdate) X(chunkLightingDone) X(squareBeginUpdate) X(squareSet) \
    X(squareAddCurtain) X(squareAddDoor) X(squareAddThumpable) X(squareAddWindow) \
    X(squareEndUpdate) X(squareSetNull) X(getSeen) X(getCanSee) X(getCouldSee) \
    X(getDarkMulti) X(getTargetDarkMulti) X(getLightInfo) X(getVertLight) \
    X(getSquareLighting) X(addLight) X(removeLight) X(setLightActive) X(setLightColor) \
    X(addRoomLight) X(removeRoomLight) X(setRoomLightActive) X(addTempLight) \
    X(updateTorch) X(removeTorch)
// clang-format on

/// One pointer per export, typed by the prototype javac generated.
struct LibraryExports {
#define LUMETRA_GOLDEN_POINTER(name) decltype(&::Java_varrow_iso_LightingJNI_##name) name = nullptr;
    LUMETRA_GOLDEN_EXPORTS(LUMETRA_GOLDEN_POINTER)
#undef LUMETRA_GOLDEN_POINTER
};

/// Loads the library at `path` and resolves every export. On failure returns false and sets
/// `error` (which names every export that could not be found).
bool loadLibraryExports(const std::string& path, LibraryExports& exports, std::string& error);

/// Number of exports resolved by loadLibraryExports.
int exportCount();

}  // namespace lumetra::golden
