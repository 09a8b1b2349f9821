#pragma once

#include "foundation/handles.h"

// Declares a member for an entry of a module, typed as its C header declares it and null when the module lacks it.
// The record's first member is `HMODULE module`:
//
//     struct Entries {
//         HMODULE module;
//         MODULE_ENTRY(MergeTiff);
//     };
#define MODULE_ENTRY(name) decltype(&::name) name = module ? GetModuleEntry<decltype(&::name)>(module, #name) : nullptr
