/*
 * Keeps loaded modules by path for sharing, and lets a replacement hold back new uses until the
 * current ones end. A use is counted for its thread and its module, and the hold that it returns
 * takes the counts back. A ModuleReplacement announces itself, waits until only its own thread's
 * uses are left, drops the idle modules and then asks the listed remote shelves to let go. One
 * mutex guards the map and the counts; the remotes have their own, and their callbacks run with
 * neither of the two held.
 */
#include "addons/module_shelf.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <vector>

#include "addons/addon_base.h"
#include "foundation/immortal.h"
#include "foundation/log.h"

struct RemoteShelf::Listing {
    std::function<bool()> letGo;
    std::mutex callMutex;  // held while it is let go, so that its shelf outlives the call
    // Guarded by callMutex. A replacement may still hold a copy of the list after the shelf has
    // gone, and false tells it not to call letGo.
    bool listed = true;
};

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

    std::mutex remotesMutex;  // guards only the list
    std::vector<std::shared_ptr<RemoteShelf::Listing>> remotes;
};

Shelf& GetShelf() {
    // Threads may still end their uses while the process ends.
    static Immortal<Shelf> shelf;
    return *shelf;
}

struct ThreadState {
    bool refusesWaits = false;
    size_t replacements = 0;  // that it holds
};
thread_local ThreadState t_thread;

// Looks up with find, so asking about a thread without uses adds no entry for it.
size_t UsesOfThread(const Shelf& shelf, DWORD thread) {
    const auto found = shelf.usesByThread.find(thread);
    return found == shelf.usesByThread.end() ? 0 : found->second;
}

// False when the thread would be held back and refuses to wait.
bool WaitForTurn(Shelf& shelf, std::unique_lock<std::mutex>& lock, DWORD thread, bool refusesWaits) {
    // A thread that already has a use must pass: the replacement waits for that use to end, and
    // holding the thread back would block both. A thread that holds a replacement itself would
    // otherwise wait for its own.
    if (shelf.counts.replacements == 0 || UsesOfThread(shelf, thread) != 0 || t_thread.replacements != 0) return true;
    if (refusesWaits) return false;
    // Counted and announced before the wait, so WaitForModuleShelf can notice a use that is being
    // held back.
    ++shelf.counts.waitingUses;
    shelf.changed.notify_all();
    shelf.changed.wait(lock, [&] { return shelf.counts.replacements == 0; });
    --shelf.counts.waitingUses;
    return true;
}

// Counts a use of `module`, which is null for one in another process, and gives the hold whose end ends it.
std::shared_ptr<void> BeginUse(Shelf& shelf, std::unique_lock<std::mutex> lock, DWORD thread, ShelvedModule* module) {
    ++shelf.usesByThread[thread];
    ++shelf.counts.uses;
    if (module) ++module->uses;
    lock.unlock();
    shelf.changed.notify_all();

    // Should the hold not be made, its deleter still ends the use.
    return std::shared_ptr<void>(nullptr, [thread, module](void*) {
        Shelf& shelf = GetShelf();
        {
            const std::lock_guard lock(shelf.mutex);
            // The hold may end on another thread, so the count is taken from the thread that began
            // the use. Removing it at zero keeps finished threads from piling up in the map.
            if (--shelf.usesByThread[thread] == 0) shelf.usesByThread.erase(thread);
            --shelf.counts.uses;
            if (module) --module->uses;
        }
        shelf.changed.notify_all();
    });
}

// True when every one has let go.
bool LetRemoteShelvesGo(Shelf& shelf) {
    std::unique_lock listLock(shelf.remotesMutex);
    // The copied pointers keep each listing alive while the list is unlocked, so shelves can come
    // and go during slow callbacks.
    const std::vector<std::shared_ptr<RemoteShelf::Listing>> remotes = shelf.remotes;
    listLock.unlock();

    bool allLetGo = true;
    for (const auto& remote : remotes) {
        const std::lock_guard lock(remote->callMutex);
        // A refusal does not end the loop: the remaining shelves are still asked.
        if (remote->listed && !remote->letGo()) allLetGo = false;
    }
    return allLetGo;
}

}  // namespace

ModuleUse::ModuleUse(UniqueModule module) : m_module(module.get()) {
    // For a module that is not on the shelf: it is freed when the last copy of the hold ends.
    if (m_module) m_hold.reset(module.release(), [](void* owned) { ::FreeLibrary(static_cast<HMODULE>(owned)); });
}

ModuleUse UseModule(const std::string& path) {
    Shelf& shelf = GetShelf();
    const DWORD thread = ::GetCurrentThreadId();
    std::unique_lock lock(shelf.mutex);
    if (!WaitForTurn(shelf, lock, thread, t_thread.refusesWaits)) {
        ::SetLastError(ERROR_BUSY);
        return {};
    }

    auto found = shelf.byPath.find(path);
    if (found == shelf.byPath.end()) {
        // Loaded with the mutex held, so two threads that ask for the same path at once share one
        // load.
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
    return ModuleUse(module.module.get(), BeginUse(shelf, std::move(lock), thread, &module));
}

ModuleUse UseRemoteModules() {
    Shelf& shelf = GetShelf();
    const DWORD thread = ::GetCurrentThreadId();
    std::unique_lock lock(shelf.mutex);
    // The answer can be ignored, because a thread that does not refuse to wait always gets its
    // turn.
    WaitForTurn(shelf, lock, thread, /*refusesWaits=*/false);
    return ModuleUse(nullptr, BeginUse(shelf, std::move(lock), thread, nullptr));
}

// Remembering the earlier value lets refusals nest: the end of an inner one restores true, not
// false. The flag belongs to the thread, so a refusal must end on the thread where it began.
ModuleWaitRefusal::ModuleWaitRefusal() : m_refusedBefore(std::exchange(t_thread.refusesWaits, true)) {}

ModuleWaitRefusal::~ModuleWaitRefusal() {
    t_thread.refusesWaits = m_refusedBefore;
}

ModuleReplacement::ModuleReplacement(uint32_t timeoutMs) {
    Shelf& shelf = GetShelf();
    const DWORD thread = ::GetCurrentThreadId();
    std::unique_lock lock(shelf.mutex);
    // Raised before the wait, or a steady flow of new uses could keep the count from ever falling.
    ++shelf.counts.replacements;
    ++t_thread.replacements;
    m_holds = true;
    shelf.changed.notify_all();
    // The thread's own uses cannot end while it waits here, so they are left out: with 5 uses in
    // all and 2 of its own, it goes on when 2 are left.
    const auto othersAreDone = [&] { return shelf.counts.uses == UsesOfThread(shelf, thread); };
    if (timeoutMs == INFINITE) {
        shelf.changed.wait(lock, othersAreDone);
    } else if (!shelf.changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), othersAreDone)) {
        LogDebug("The modules stay loaded: %zu uses are still in progress", shelf.counts.uses);
        lock.unlock();
        EndHold();
        return;
    }
    std::erase_if(shelf.byPath, [](const auto& entry) { return entry.second.uses == 0; });
    if (!shelf.byPath.empty()) LogDebug("%zu modules stay loaded: this thread uses them", shelf.byPath.size());
    // Ending a use takes this mutex, so it must be free while the remote shelves are asked.
    lock.unlock();

    try {
        m_underWay = LetRemoteShelvesGo(shelf);
    } catch (...) {
        EndHold();  // or every use would wait for ever
        throw;
    }
    // Uses may go on at once after a refusal, though the idle modules of this process have already
    // left the shelf.
    if (!m_underWay) {
        LogDebug("A worker did not let go of its modules");
        EndHold();
    }
}

ModuleReplacement::~ModuleReplacement() {
    EndHold();
}

void ModuleReplacement::EndHold() {
    // Lets the destructor run harmlessly after the constructor has already given up the hold. The
    // count below is the thread's own, so the hold must end on the thread that began it.
    if (!std::exchange(m_holds, false)) return;
    --t_thread.replacements;
    Shelf& shelf = GetShelf();
    {
        const std::lock_guard lock(shelf.mutex);
        --shelf.counts.replacements;
    }
    shelf.changed.notify_all();
}

RemoteShelf::RemoteShelf(std::function<bool()> letGo) : m_listing(std::make_shared<Listing>()) {
    m_listing->letGo = std::move(letGo);
    Shelf& shelf = GetShelf();
    const std::lock_guard lock(shelf.remotesMutex);
    shelf.remotes.push_back(m_listing);
}

RemoteShelf::~RemoteShelf() {
    Shelf& shelf = GetShelf();
    {
        const std::lock_guard lock(shelf.remotesMutex);
        std::erase(shelf.remotes, m_listing);
    }
    // Taken after leaving the list, this waits for a letGo that is still running, so the owner may
    // destroy what the callback uses once the destructor returns. For the same reason letGo must
    // not destroy its own shelf.
    const std::lock_guard lock(m_listing->callMutex);
    m_listing->listed = false;
}

void WaitForModuleShelf(const std::function<bool(const ModuleShelfCounts&)>& ready) {
    Shelf& shelf = GetShelf();
    std::unique_lock lock(shelf.mutex);
    // The condition runs with the shelf's mutex held, so it must not begin or end a use.
    shelf.changed.wait(lock, [&] { return ready(shelf.counts); });
}
