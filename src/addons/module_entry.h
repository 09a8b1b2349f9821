#pragma once

#include "addons/module_shelf.h"
#include "foundation/handles.h"

// Declares a member for an entry of a module, typed as its C header declares it and null when the module lacks it.
// The record's first member is `ModuleUse module`, which keeps the module loaded for as long as the record lives:
//
//     struct Entries {
//         ModuleUse module;
//         MODULE_ENTRY(MergeTiffFiles);
//     };
#define MODULE_ENTRY(name) decltype(&::name) name = module ? GetModuleEntry<decltype(&::name)>(module, #name) : nullptr
