// A process-wide object that is never destroyed, for state that threads may still use while the process ends:
//
//     static Immortal<Registry> registry;
#pragma once

#include <utility>

template <class T>
class Immortal {
public:
    template <class... Args>
    explicit Immortal(Args&&... args) : m_object(std::forward<Args>(args)...) {}
    ~Immortal() {}

    T& operator*() { return m_object; }
    T* operator->() { return &m_object; }

private:
    union {
        T m_object;
    };
};
