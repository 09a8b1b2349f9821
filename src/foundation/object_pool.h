// Keeps objects that are costly to set up (cipher and compression contexts) between calls. Any thread may borrow one,
// and has it to itself until the loan ends.
#pragma once

#include <cstddef>
#include <mutex>
#include <utility>
#include <vector>

// `Owner` is a move-only owner such as UniqueResource; `Create()` gives what it takes over, or null.
template <class Owner, auto Create>
class ObjectPool {
public:
    class Loan {
    public:
        Loan(ObjectPool& pool, Owner object) : m_pool(pool), m_object(std::move(object)) {}
        ~Loan() { m_pool.GiveBack(std::move(m_object)); }

        // Null when no object could be created.
        auto get() const { return m_object.get(); }

    private:
        ObjectPool& m_pool;
        Owner m_object;
    };

    ObjectPool() { m_idle.reserve(kMaxIdle); }

    Loan Borrow() {
        const std::lock_guard lock(m_mutex);
        if (m_idle.empty()) return Loan(*this, Owner(Create()));
        Owner object = std::move(m_idle.back());
        m_idle.pop_back();
        return Loan(*this, std::move(object));
    }

private:
    static constexpr size_t kMaxIdle = 8;

    void GiveBack(Owner object) {
        const std::lock_guard lock(m_mutex);
        if (object && m_idle.size() < kMaxIdle) m_idle.push_back(std::move(object));
    }

    std::mutex m_mutex;
    std::vector<Owner> m_idle;
};
