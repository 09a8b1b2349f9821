#include "foundation/events.h"

#include <algorithm>
#include <thread>

#include "foundation/scope_exit.h"

namespace events {

// A removed subscription stays listed until its last call ends, so that every remover can wait for that.
struct event_base::Subscription {
    std::shared_ptr<const delegate_base> receiver;
    std::vector<std::thread::id> callers = {};
    bool removed = false;

    bool IsFinished() const { return removed && callers.empty(); }
};

void event_base::Remove(const void* owner) {
    RemoveIf([owner](const delegate_base& receiver) { return receiver.Owner() == owner; });
}

void event_base::Clear() {
    RemoveIf([](const delegate_base&) { return true; });
}

bool event_base::IsEmpty() const {
    const std::lock_guard lock(m_mutex);
    return std::ranges::all_of(m_subscriptions, &Subscription::removed);
}

void event_base::Add(std::shared_ptr<const delegate_base> receiver) {
    const std::lock_guard lock(m_mutex);
    const auto isSame = [&](const auto& other) { return !other->removed && *other->receiver == *receiver; };
    if (std::ranges::any_of(m_subscriptions, isSame)) return;
    m_subscriptions.push_back(std::make_shared<Subscription>(std::move(receiver)));
}

void event_base::RemoveIf(const Filter& matches) {
    std::vector<std::shared_ptr<Subscription>> leaving;  // outlives the lock: a callable's destructor may do anything
    std::unique_lock lock(m_mutex);
    for (const auto& subscription : m_subscriptions) {
        if (!matches(*subscription->receiver)) continue;
        subscription->removed = true;
        leaving.push_back(subscription);
    }
    for (const auto& subscription : leaving) {
        const auto& callers = subscription->callers;
        const bool removesItself = std::ranges::count(callers, std::this_thread::get_id()) > 0;
        if (!removesItself) m_callEnded.wait(lock, [&] { return callers.empty(); });
    }
    std::erase_if(m_subscriptions, std::mem_fn(&Subscription::IsFinished));
}

void event_base::ForEach(const std::function<void(const delegate_base&)>& call) const {
    const std::thread::id self = std::this_thread::get_id();
    std::vector<std::shared_ptr<Subscription>> subscriptions;
    std::unique_lock lock(m_mutex);
    subscriptions = m_subscriptions;
    for (const auto& subscription : subscriptions) {
        if (subscription->removed) continue;
        auto& callers = subscription->callers;
        callers.push_back(self);
        lock.unlock();
        const ScopeExit endCall([&] {
            lock.lock();
            callers.erase(std::ranges::find(callers, self));
            if (subscription->removed) m_callEnded.notify_all();
        });
        call(*subscription->receiver);
    }
}

}  // namespace events
