// Runs an action when its scope ends, however it ends, unless dismissed first. The action must not throw.
//
//     ScopeExit closeClipboard([] { ::CloseClipboard(); });
#pragma once

#include <utility>

template <class Action>
class [[nodiscard]] ScopeExit {
public:
    explicit ScopeExit(Action action) : m_action(std::move(action)) {}
    ScopeExit(const ScopeExit&) = delete;
    ScopeExit& operator=(const ScopeExit&) = delete;

    ~ScopeExit() {
        if (m_armed) m_action();
    }

    void Dismiss() { m_armed = false; }

private:
    Action m_action;
    bool m_armed = true;
};
