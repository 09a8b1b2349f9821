#include "addons/module_shelf.h"

#include <condition_variable>
#include <map>
#include <mutex>

#include "addons/addon_base.h"
#include "foundation/immortal.h"
#include "foundation/log.h"

namespace {

struct Shelf {
    std::mutex mutex;
    std::condition_variable changed;
    std::map<std::string, UniqueModule> byPath;
    std::map<DWORD, size_t> usesByThread;  // by the thread that began them
    ModuleShelfCounts counts;
};

Shelf& GetShelf() {
    // Threads may still end their uses while the process ends.
    static Immortal<Shelf> shelf;
    return *shelf;
}

size_t UsesOfThread(const Shelf& shelf, DWORD thread) {
    const auto found = shelf.usesByThread.find(thread);
    return found == shelf.usesByThread.end() ? 0 : found->second;
}

void EndUse(DWORD thread) {
    Shelf& shelf = GetShelf();
    {
        const std::lock_guard lock(shelf.mutex);
        if (--shelf.usesByThread[thread] == 0) shelf.usesByThread.erase(thread);
        --shelf.counts.uses;
    }
    shelf.changed.notify_all();
}

}  // namespace

ModuleUse::ModuleUse(UniqueModule module) : m_module(module.get()) {
    if (m_module) m_hold.reset(module.release(), [](void* owned) { ::FreeLibrary(static_cast<HMODULE>(owned)); });
}

ModuleUse UseModule(const std::string& path) {
    Shelf& shelf = GetShelf();
    const DWORD thread = ::GetCurrentThreadId();
    std::unique_lock lock(shelf.mutex);
    if (shelf.counts.replacements != 0 && UsesOfThread(shelf, thread) == 0) {
        ++shelf.counts.waitingUses;
        shelf.changed.notify_all();
        shelf.changed.wait(lock, [&] { return shelf.counts.replacements == 0; });
        --shelf.counts.waitingUses;
    }

    auto found = shelf.byPath.find(path);
    if (found == shelf.byPath.end()) {
        UniqueModule module = LoadModuleFile(path);
        if (!module) {
            const LastErrorKeeper lastError;
            lock.unlock();
            return {};
        }
        found = shelf.byPath.emplace(path, std::move(module)).first;
    }
    ++shelf.usesByThread[thread];
    ++shelf.counts.uses;
    const HMODULE module = found->second.get();
    lock.unlock();
    shelf.changed.notify_all();
    // Should the hold not be made, its deleter still ends the use.
    return ModuleUse(module, std::shared_ptr<void>(nullptr, [thread](void*) { EndUse(thread); }));
}

ModuleReplacement::ModuleReplacement() {
    Shelf& shelf = GetShelf();
    const DWORD thread = ::GetCurrentThreadId();
    std::unique_lock lock(shelf.mutex);
    ++shelf.counts.replacements;
    shelf.changed.notify_all();
    shelf.changed.wait(lock, [&] { return shelf.counts.uses == UsesOfThread(shelf, thread); });
    if (shelf.counts.uses != 0) {
        LogDebug("The modules stay loaded: this thread uses %zu of them", shelf.counts.uses);
        return;
    }
    shelf.byPath.clear();
}

ModuleReplacement::~ModuleReplacement() {
    Shelf& shelf = GetShelf();
    {
        const std::lock_guard lock(shelf.mutex);
        --shelf.counts.replacements;
    }
    shelf.changed.notify_all();
}

void WaitForModuleShelf(const std::function<bool(const ModuleShelfCounts&)>& ready) {
    Shelf& shelf = GetShelf();
    std::unique_lock lock(shelf.mutex);
    shelf.changed.wait(lock, [&] { return ready(shelf.counts); });
}
