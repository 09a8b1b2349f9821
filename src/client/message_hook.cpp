/*
 * Keeps one hook per thread in a process-wide map from thread id to a weak reference. OfThisThread
 * finds or installs the hook; Procedure, which the system calls on that same thread, looks it up
 * again and offers the message to the listeners. The mutex guards the map alone and is released
 * before listeners run.
 */
#include "client/message_hook.h"

#include <map>
#include <mutex>

#include "foundation/immortal.h"

namespace {

// A hook procedure gets no context but its thread.
struct InstalledHooks {
    std::mutex mutex;
    std::map<DWORD, std::weak_ptr<MessageHook>> byThread;
};

InstalledHooks& Installed() {
    static Immortal<InstalledHooks> hooks;
    return *hooks;
}

std::shared_ptr<MessageHook> FindHookOfThisThread() {
    InstalledHooks& installed = Installed();
    const std::lock_guard lock(installed.mutex);
    const auto found = installed.byThread.find(::GetCurrentThreadId());
    // An entry can outlive its hook; lock() then gives null, as for a thread without an entry.
    return found == installed.byThread.end() ? nullptr : found->second.lock();
}

}  // namespace

std::shared_ptr<MessageHook> MessageHook::OfThisThread() {
    if (auto hook = FindHookOfThisThread()) return hook;

    auto hook = std::make_shared<MessageHook>();
    hook->m_handle.reset(::SetWindowsHookExA(WH_GETMESSAGE, Procedure, nullptr, ::GetCurrentThreadId()));
    if (!hook->m_handle) return nullptr;

    InstalledHooks& installed = Installed();
    const std::lock_guard lock(installed.mutex);
    std::erase_if(installed.byThread, [](const auto& entry) { return entry.second.expired(); });
    installed.byThread[::GetCurrentThreadId()] = hook;
    return hook;
}

LRESULT CALLBACK MessageHook::Procedure(int code, WPARAM removal, LPARAM message) {
    // A peek that leaves the message queued is skipped, or listeners would meet it twice. The
    // shared pointer keeps the hook alive even if a listener drops the last other reference.
    const auto hook = code >= 0 && (removal & PM_REMOVE) ? FindHookOfThisThread() : nullptr;
    if (hook) {
        MSG& removed = *reinterpret_cast<MSG*>(message);
        bool swallow = false;
        hook->onMessage.Invoke(removed, swallow);
        if (swallow) removed = {removed.hwnd, WM_NULL, 0, 0, removed.time, removed.pt};
    }
    return ::CallNextHookEx(nullptr, code, removal, message);
}
