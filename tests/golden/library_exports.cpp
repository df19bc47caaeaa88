/*
 * Opens a built library with LoadLibraryA or dlopen and fills an export table by looking up each
 * entry under its exported name. One export list drives both counting and resolving, so the count
 * always matches the table's entries. On 32-bit Windows the looked-up name carries the
 * standard-call decoration, worked out at compile time from each pointer's parameter types;
 * elsewhere the plain JNI name is used.
 */
#include "library_exports.h"

#include <cstddef>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace lumetra::golden {

namespace {

#if defined(_WIN32) && !defined(_WIN64)
// Bytes of arguments a __stdcall function pops, as its decoration states them: every argument
// takes a whole number of 4-byte stack slots (a jlong two).
template <class T>
constexpr std::size_t stackSlotBytes() {
    // Rounds up to whole 4-byte slots: a 1-byte jboolean gives (1 + 3) / 4 * 4 = 4, a jlong 8.
    return (sizeof(T) + 3) / 4 * 4;
}
template <class R, class... Args>
constexpr std::size_t argumentBytes(R(JNICALL*)(Args...)) {
    // A fold over every parameter type; a function with no parameters gives 0.
    return (std::size_t{0} + ... + stackSlotBytes<Args>());
}
// Pins the computation for two prototypes, so a change to either signature or to the slot rule
// fails the build.
static_assert(argumentBytes(&::Java_varrow_iso_LightingJNI_stateEndFrame) == 44);
static_assert(argumentBytes(&::Java_varrow_iso_LightingJNI_DoLightingUpdateNew) == 16);

template <class F>
std::string exportedName(const char* name, F) {
    // For example "_Java_varrow_iso_LightingJNI_DoLightingUpdateNew@16".
    return "_" + std::string(name) + "@" + std::to_string(argumentBytes(F{}));
}
#else
template <class F>
std::string exportedName(const char* name, F) {
    return name;
}
#endif

void* openLibrary(const std::string& path, std::string& error) {
#if defined(_WIN32)
    HMODULE module = LoadLibraryA(path.c_str());
    // GetLastError is read at once, before any other call can overwrite it.
    if (module == nullptr)
        error = "LoadLibrary(" + path + ") failed, error " +
                std::to_string(static_cast<unsigned long>(GetLastError()));
    return reinterpret_cast<void*>(module);
#else
    // RTLD_NOW binds every symbol at load, so unresolved dependencies fail here rather than on a
    // later call.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) error = dlerror();
    return handle;
#endif
}

void* findExport(void* library, const std::string& name) {
#if defined(_WIN32)
    return reinterpret_cast<void*>(
        GetProcAddress(reinterpret_cast<HMODULE>(library), name.c_str()));
#else
    return dlsym(library, name.c_str());
#endif
}

}  // namespace

int exportCount() {
    int count = 0;
#define LUMETRA_GOLDEN_COUNT(name) ++count;
    LUMETRA_GOLDEN_EXPORTS(LUMETRA_GOLDEN_COUNT)
#undef LUMETRA_GOLDEN_COUNT
    return count;
}

bool loadLibraryExports(const std::string& path, LibraryExports& exports, std::string& error) {
    void* library = openLibrary(path, error);
    if (library == nullptr) return false;
    std::string missing;
// Each field is assigned even when missing (then null), and resolution goes on so the error names
// every absent export.
#define LUMETRA_GOLDEN_RESOLVE(name)                                       \
    {                                                                      \
        using Pointer = decltype(exports.name);                            \
        const std::string exported =                                       \
            exportedName("Java_varrow_iso_LightingJNI_" #name, Pointer{}); \
        void* address = findExport(library, exported);                     \
        if (address == nullptr) missing += " " + exported;                 \
        exports.name = reinterpret_cast<Pointer>(address);                 \
    }
    LUMETRA_GOLDEN_EXPORTS(LUMETRA_GOLDEN_RESOLVE)
#undef LUMETRA_GOLDEN_RESOLVE
    if (!missing.empty()) {
        error = path + " lacks the exports:" + missing;
        return false;
    }
    return true;
}

}  // namespace lumetra::golden
