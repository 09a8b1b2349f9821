// Events and the delegates that they call:
//
//     events::event<const std::string&, bool> m_evPostLoad;
//     client.m_evPostLoad += {this, &Task::OnPostLoad};          // a member function, virtual or not
//     client.m_evPostLoad += {this, [](auto& file, bool) {}};    // any callable, on behalf of an owner
//     m_evPostLoad.Invoke(file, true);
//     client.m_evPostLoad.Remove(this);
//
// Delegates run on the raising thread, in the order in which they were added, with no lock held. Each gets its own copy
// of a by-value argument. Any thread may add, remove and raise at any time. Removing waits for calls that are under way
// on other threads, so the receiver may be destroyed right afterwards: do not remove while holding a lock that the
// delegate takes. A delegate that removes itself does not wait. An event must outlive its own raising.
#pragma once

#include <any>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <type_traits>
#include <vector>

namespace events {

// What identifies a delegate, whatever its arguments.
class delegate_base {
public:
    const void* Owner() const { return m_owner; }

    // True for the same member function of the same object. Other callables equal nothing.
    bool operator==(const delegate_base& other) const {
        return m_owner == other.m_owner && m_sameMember && m_sameMember(m_member, other.m_member);
    }

protected:
    explicit delegate_base(const void* owner) : m_owner(owner) {}

    template <class Member>
    delegate_base(const void* owner, Member member)
        : m_owner(owner), m_member(member), m_sameMember(&SameMember<Member>) {}

private:
    template <class Member>
    static bool SameMember(const std::any& own, const std::any& other) {
        const Member* member = std::any_cast<Member>(&other);
        return member && *member == *std::any_cast<Member>(&own);
    }

    const void* m_owner;
    std::any m_member;
    bool (*m_sameMember)(const std::any&, const std::any&) = nullptr;
};

// A small value that does not own its object. The result of what it calls is ignored.
template <class... Args>
class delegate : public delegate_base {
public:
    template <class Object, class Member>
    requires std::is_member_function_pointer_v<Member> delegate(Object* object, Member member)
        : delegate_base(object, member), m_call(std::bind_front(member, object)) {}

    delegate(const void* owner, std::function<void(Args...)> call) : delegate_base(owner), m_call(std::move(call)) {}

    void Invoke(Args... args) const { m_call(std::forward<Args>(args)...); }

private:
    std::function<void(Args...)> m_call;
};

// The list of an event's delegates, whatever their arguments.
class event_base {
public:
    // Removes every delegate of that object or owner.
    void Remove(const void* owner);
    void Clear();
    bool IsEmpty() const;

protected:
    using Filter = std::function<bool(const delegate_base&)>;

    void Add(std::shared_ptr<const delegate_base> receiver);
    void RemoveIf(const Filter& matches);
    void ForEach(const std::function<void(const delegate_base&)>& call) const;

private:
    struct Subscription;

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_callEnded;
    std::vector<std::shared_ptr<Subscription>> m_subscriptions;
};

template <class... Args>
class event : public event_base {
public:
    // Adds a copy, unless an equal delegate is there.
    void operator+=(const delegate<Args...>& receiver) { Add(std::make_shared<delegate<Args...>>(receiver)); }

    void operator-=(const delegate<Args...>& receiver) {
        RemoveIf([&](const delegate_base& other) { return other == receiver; });
    }

    void Invoke(Args... args) const {
        ForEach(
            [&](const delegate_base& receiver) { static_cast<const delegate<Args...>&>(receiver).Invoke(args...); });
    }
};

}  // namespace events
