// The modules that the fronts load, one shelf for the whole process.
//
// A module stays loaded between calls, and a call holds a ModuleUse for as long as it runs the module's code or keeps
// anything that the module made. A loaded module's file cannot be replaced, so whoever unpacks a package first takes a
// ModuleReplacement: it waits for the uses in progress to end, frees every module that no use holds, and holds new
// uses back until it ends; the next use loads the file as it then is. A thread that already uses a module, or that
// replaces, is never held back, or it would wait for itself; so a thread that uses one must not wait for another
// thread that is yet to take one. (The wait for a worker's answer dispatches messages, which may run a call on the
// thread that replaces.)
//
// Workers load modules of the same folder for this process. A request that a worker runs counts as a use here, and a
// replacement has each worker that is listed as a RemoteShelf let go of its modules as well.
#pragma once

#include <cstddef>
#include <cstdint>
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
    friend ModuleUse UseRemoteModules();
    ModuleUse(HMODULE module, std::shared_ptr<void> hold) : m_module(module), m_hold(std::move(hold)) {}

    HMODULE m_module = nullptr;
    std::shared_ptr<void> m_hold;  // its last copy ends the use
};

// Loads the module at `path` unless it is on the shelf already. Empty on failure, with the system's last error set.
ModuleUse UseModule(const std::string& path);

// For a request that another process runs with the modules that it loaded for this one. It loads nothing.
ModuleUse UseRemoteModules();

// For a thread that must not wait for a replacement to load a module, such as one that reads a worker's pipe: while
// this lives, a module that a replacement would hold back fails to load at once, with ERROR_BUSY.
class ModuleWaitRefusal {
public:
    ModuleWaitRefusal();
    ~ModuleWaitRefusal();
    ModuleWaitRefusal(const ModuleWaitRefusal&) = delete;
    ModuleWaitRefusal& operator=(const ModuleWaitRefusal&) = delete;

private:
    const bool m_refusedBefore;
};

class ModuleReplacement {
public:
    // A use may wait for a page, which may wait for a call that is held back; so the wait has a limit. A replacement
    // that reached it, or that a worker could not follow, holds nothing back.
    explicit ModuleReplacement(uint32_t timeoutMs = INFINITE);
    ~ModuleReplacement();
    ModuleReplacement(const ModuleReplacement&) = delete;
    ModuleReplacement& operator=(const ModuleReplacement&) = delete;

    // Whether every module has been let go, here and in the workers, and new uses are held back.
    bool IsUnderWay() const { return m_underWay; }

private:
    void EndHold();

    bool m_holds = false;
    bool m_underWay = false;
};

// The shelf of another process, listed for as long as this object lives. Once no use is in progress, a replacement
// calls `letGo`, which returns when that process has freed the modules that it does not use itself: true, or false
// when it could not.
class RemoteShelf {
public:
    explicit RemoteShelf(std::function<bool()> letGo);
    // Waits for a call of `letGo` that is under way.
    ~RemoteShelf();
    RemoteShelf(const RemoteShelf&) = delete;
    RemoteShelf& operator=(const RemoteShelf&) = delete;

    struct Listing;

private:
    const std::shared_ptr<Listing> m_listing;
};

struct ModuleShelfCounts {
    size_t uses = 0;          // in progress
    size_t waitingUses = 0;   // held back by a replacement
    size_t replacements = 0;  // waiting or under way
};

// Returns once `ready` holds of the counts, which it is shown at each change: a wait can so be told from a hang.
void WaitForModuleShelf(const std::function<bool(const ModuleShelfCounts&)>& ready);
