// The owner of an object that other threads find: in a list, a map, an event's delegates. They find it only while it
// is whole, so its class offers two members instead of doing either in a constructor or destructor, where a derived
// part is not yet made or already gone:
//
//     void Publish();   // puts it where it is found
//     void Withdraw();  // takes it out again and waits for the calls that found it; safe to repeat
//
// Published calls the first once the object is constructed, and the second before its destructor begins:
//
//     const Published<TwainTask> task(std::make_unique<TwainRestfulTask>(id, commands, lookup));
#pragma once

#include <memory>
#include <utility>

template <class T>
class Published {
public:
    // A failed Publish withdraws what it had done, and the object is destroyed.
    explicit Published(std::unique_ptr<T> object) : m_object(std::move(object)) {
        try {
            m_object->Publish();
        } catch (...) {
            m_object->Withdraw();
            throw;
        }
    }
    ~Published() { m_object->Withdraw(); }
    Published(const Published&) = delete;
    Published& operator=(const Published&) = delete;

    T& operator*() const { return *m_object; }
    T* operator->() const { return m_object.get(); }

private:
    const std::unique_ptr<T> m_object;
};
