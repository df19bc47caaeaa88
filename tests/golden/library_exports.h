// The 43 exports of a built lumetra library, looked up at run time by their exported names, the
// way the JVM binds a native method: on 64-bit Windows and on Linux the plain JNI name
// (Java_varrow_iso_LightingJNI_<method>), on 32-bit Windows the standard-call name
// _Java_varrow_iso_LightingJNI_<method>@N. The golden run calls the library through these
// pointers only, so what it checks is the shipped library itself, not the engine's objects.
#pragma once

#include <varrow_iso_LightingJNI.h>

#include <string>

#include "export_table.h"

namespace lumetra::golden {

#define LUMETRA_GOLDEN_EXPORTS(X) LUMETRA_EXPORTS(X)

/// One pointer per export, typed by the prototype javac generated.
using LibraryExports = ExportTable;

/// Loads the library at `path` and resolves every export. On failure returns false and sets
/// `error` (which names every export that could not be found).
bool loadLibraryExports(const std::string& path, LibraryExports& exports, std::string& error);

/// Number of exports resolved by loadLibraryExports.
int exportCount();

}  // namespace lumetra::golden
