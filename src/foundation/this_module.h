#pragma once

#include "foundation/win32.h"

extern "C" IMAGE_DOS_HEADER __ImageBase;  // the linker's name for the start of the module

// The library or program that this code is linked into, whichever process has loaded it.
inline HMODULE GetThisModule() {
    return reinterpret_cast<HMODULE>(&__ImageBase);
}
