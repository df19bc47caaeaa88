// The 43 exports as a table of typed pointers, so that one driver can call either the exports
// linked into its program (unit tests, benchmarks) or those of a library loaded at run time
// (the golden harness).
#pragma once

#include <varrow_iso_LightingJNI.h>

namespace lumetra {

// clang-format off
#define LUMETRA_EXPORTS(X) \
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
struct ExportTable {
#define LUMETRA_EXPORT_POINTER(name) decltype(&::Java_varrow_iso_LightingJNI_##name) name = nullptr;
    LUMETRA_EXPORTS(LUMETRA_EXPORT_POINTER)
#undef LUMETRA_EXPORT_POINTER
};

/// The exports linked into this program (only programs that link the engine may call it).
inline ExportTable linkedExports() {
    ExportTable table;
#define LUMETRA_EXPORT_LINKED(name) table.name = &::Java_varrow_iso_LightingJNI_##name;
    LUMETRA_EXPORTS(LUMETRA_EXPORT_LINKED)
#undef LUMETRA_EXPORT_LINKED
    return table;
}

}  // namespace lumetra
