// The modules that the fronts load, one shelf for the whole process.
//
// A module stays loaded between calls, and a call holds a ModuleUse for as long as it runs the module's code or keeps
// anything that the module made. A loaded module's file cannot be replaced, so whoever unpacks a package first takes a
// ModuleReplacement: it waits for the uses in progress to end, frees every module on the shelf, and holds new uses
// back until it ends; the next use loads the file as it then is. A thread that already uses a module is never held
// back, or it would wait for itself; so a thread that uses one must not wait for another thread that is yet to take
// one.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "foundation/handles.h"

class ModuleUse {
public:
    ModuleUse() = default;
    // A module that no shelf keeps: it is freed with the last copy of this use.
    explicit ModuleUse(UniqueModule module);

    HMODULE get() const { return m_module; }
    operator HMODULE() const { return m_module; }

private:
    friend ModuleUse UseModule(const std::string& path);
    ModuleUse(HMODULE module, std::shared_ptr<void> hold) : m_module(module), m_hold(std::move(hold)) {}

    HMODULE m_module = nullptr;
    std::shared_ptr<void> m_hold;  // its last copy ends the use
};

// Loads the module at `path` unless it is on the shelf already. Empty on failure, with the system's last error set.
ModuleUse UseModule(const std::string& path);

class ModuleReplacement {
public:
    ModuleReplacement();
    ~ModuleReplacement();
    ModuleReplacement(const ModuleReplacement&) = delete;
    ModuleReplacement& operator=(const ModuleReplacement&) = delete;
};

struct ModuleShelfCounts {
    size_t uses = 0;          // in progress
    size_t waitingUses = 0;   // held back by a replacement
    size_t replacements = 0;  // waiting or under way
};

// Returns once `ready` holds of the counts, which it is shown at each change: a wait can so be told from a hang.
void WaitForModuleShelf(const std::function<bool(const ModuleShelfCounts&)>& ready);
