#include "addons/module_shelf.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <vector>

#include "addons/addon_base.h"
#include "foundation/immortal.h"
#include "foundation/log.h"

namespace {

struct ShelvedModule {
    UniqueModule module;
    size_t uses = 0;
};

struct Shelf {
    std::mutex mutex;
    std::condition_variable changed;
    std::map<std::string, ShelvedModule> byPath;
    std::map<DWORD, size_t> usesByThread;  // by the thread that began them
    ModuleShelfCounts counts;

    // Held while they are let go, so that none is destroyed meanwhile.
    std::mutex remoteMutex;
    std::vector<const RemoteShelf*> remotes;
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

// Gives the thread, once no replacement holds it back.
DWORD WaitForTurn(Shelf& shelf, std::unique_lock<std::mutex>& lock) {
    const DWORD thread = ::GetCurrentThreadId();
    if (shelf.counts.replacements != 0 && UsesOfThread(shelf, thread) == 0) {
        ++shelf.counts.waitingUses;
        shelf.changed.notify_all();
        shelf.changed.wait(lock, [&] { return shelf.counts.replacements == 0; });
        --shelf.counts.waitingUses;
    }
    return thread;
}

// Counts a use of `module`, which is null for one in another process, and makes the hold that ends it.
ModuleUse BeginUse(Shelf& shelf, std::unique_lock<std::mutex> lock, DWORD thread, ShelvedModule* module, auto makeUse) {
    ++shelf.usesByThread[thread];
    ++shelf.counts.uses;
    if (module) ++module->uses;
    lock.unlock();
    shelf.changed.notify_all();

    // Should the hold not be made, its deleter still ends the use.
    return makeUse(std::shared_ptr<void>(nullptr, [thread, module](void*) {
        Shelf& shelf = GetShelf();
        {
            const std::lock_guard lock(shelf.mutex);
            if (--shelf.usesByThread[thread] == 0) shelf.usesByThread.erase(thread);
            --shelf.counts.uses;
            if (module) --module->uses;
        }
        shelf.changed.notify_all();
    }));
}

}  // namespace

ModuleUse::ModuleUse(UniqueModule module) : m_module(module.get()) {
    if (m_module) m_hold.reset(module.release(), [](void* owned) { ::FreeLibrary(static_cast<HMODULE>(owned)); });
}

ModuleUse UseModule(const std::string& path) {
    Shelf& shelf = GetShelf();
    std::unique_lock lock(shelf.mutex);
    const DWORD thread = WaitForTurn(shelf, lock);

    auto found = shelf.byPath.find(path);
    if (found == shelf.byPath.end()) {
        UniqueModule module = LoadModuleFile(path);
        if (!module) {
            const LastErrorKeeper lastError;
            lock.unlock();
            return {};
        }
        found = shelf.byPath.emplace(path, ShelvedModule{std::move(module)}).first;
    }
    // A module leaves the shelf only once no use holds it, so its entry outlives the use.
    ShelvedModule& module = found->second;
    return BeginUse(shelf, std::move(lock), thread, &module,
                    [&](std::shared_ptr<void> hold) { return ModuleUse(module.module.get(), std::move(hold)); });
}

ModuleUse UseRemoteModules() {
    Shelf& shelf = GetShelf();
    std::unique_lock lock(shelf.mutex);
    const DWORD thread = WaitForTurn(shelf, lock);
    return BeginUse(shelf, std::move(lock), thread, nullptr,
                    [](std::shared_ptr<void> hold) { return ModuleUse(nullptr, std::move(hold)); });
}

ModuleReplacement::ModuleReplacement(uint32_t timeoutMs) {
    Shelf& shelf = GetShelf();
    const DWORD thread = ::GetCurrentThreadId();
    std::unique_lock lock(shelf.mutex);
    ++shelf.counts.replacements;
    shelf.changed.notify_all();
    const auto othersAreDone = [&] { return shelf.counts.uses == UsesOfThread(shelf, thread); };
    if (timeoutMs == INFINITE) {
        shelf.changed.wait(lock, othersAreDone);
    } else if (!shelf.changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), othersAreDone)) {
        LogDebug("The modules stay loaded: %zu uses are still in progress", shelf.counts.uses);
        --shelf.counts.replacements;
        lock.unlock();
        shelf.changed.notify_all();
        return;
    }
    m_underWay = true;
    std::erase_if(shelf.byPath, [](const auto& entry) { return entry.second.uses == 0; });
    if (!shelf.byPath.empty()) LogDebug("%zu modules stay loaded: this thread uses them", shelf.byPath.size());
    lock.unlock();

    const std::lock_guard remoteLock(shelf.remoteMutex);
    for (const RemoteShelf* remote : shelf.remotes)
        remote->m_letGo();
}

ModuleReplacement::~ModuleReplacement() {
    if (!m_underWay) return;
    Shelf& shelf = GetShelf();
    {
        const std::lock_guard lock(shelf.mutex);
        --shelf.counts.replacements;
    }
    shelf.changed.notify_all();
}

RemoteShelf::RemoteShelf(std::function<void()> letGo) : m_letGo(std::move(letGo)) {
    Shelf& shelf = GetShelf();
    const std::lock_guard lock(shelf.remoteMutex);
    shelf.remotes.push_back(this);
}

RemoteShelf::~RemoteShelf() {
    Shelf& shelf = GetShelf();
    const std::lock_guard lock(shelf.remoteMutex);
    std::erase(shelf.remotes, this);
}

void WaitForModuleShelf(const std::function<bool(const ModuleShelfCounts&)>& ready) {
    Shelf& shelf = GetShelf();
    std::unique_lock lock(shelf.mutex);
    shelf.changed.wait(lock, [&] { return ready(shelf.counts); });
}
