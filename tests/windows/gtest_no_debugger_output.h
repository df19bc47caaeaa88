// Force-included into the GoogleTest sources of the Windows builds.
//
// GoogleTest copies every test result it prints to the debugger with OutputDebugStringA, which
// raises a structured exception that the debugger (or the system) catches. When wine's 32-bit
// loader runs under qemu-i386 (machines whose kernel refuses 32-bit x86 code), raising that
// exception crashes the process, so a skipped or failed test would end the whole suite. The
// results still go to standard output; only the debugger's copy is dropped.
#pragma once
#include <windows.h>
inline void lumetraDropDebuggerOutput(const char*) {}
#define OutputDebugStringA lumetraDropDebuggerOutput
