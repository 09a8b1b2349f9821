// Memory in whole pages straight from the system, for big blocks that live as long as a session or a connection.
//
// The heap keeps a freed block of a few hundred kilobytes, and the small blocks that are allocated meanwhile settle
// in it; crowds of sessions then leave the heap a little bigger each time. Pages that are given back go back to the
// system. A block is rounded up to pages and comes zeroed; use this for blocks of 16 KiB and more.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "foundation/handles.h"

void* AllocatePages(size_t size);  // null when memory runs out
void FreePages(void* block);

// An unnamed section of that many bytes of memory, which another process maps through a handle of its own; empty when
// the system gives none.
UniqueHandle CreateSharedMemory(uint64_t size);

// Gives the pages of a large block back to the system a few megabytes at a time; its content is lost. Freeing a block
// of some hundred megabytes at once holds the process's map of memory for tens of milliseconds, and every thread that
// takes a page fault, maps memory or starts a thread meanwhile waits: call this just before. It gives way to those
// threads between its pieces, so it takes a millisecond longer for every 16 MiB. Smaller blocks are left as they are.
void DiscardPages(void* block, size_t size);

template <class T>
struct PageAllocator {
    using value_type = T;

    PageAllocator() = default;
    template <class U>
    PageAllocator(const PageAllocator<U>&) {}

    T* allocate(size_t count) {
        if (count > SIZE_MAX / sizeof(T)) throw std::bad_array_new_length();
        void* const block = AllocatePages(count * sizeof(T));
        if (!block) throw std::bad_alloc();
        return static_cast<T*>(block);
    }
    void deallocate(T* block, size_t) { FreePages(block); }

    template <class U>
    bool operator==(const PageAllocator<U>&) const {
        return true;
    }
};

// Blocks of a few given sizes, freed by one user and kept for the next. Under Wine, allocating or freeing pages takes
// the process's map of memory, which a thread that discards a large block holds for tens of milliseconds: threads that
// must not wait so long take their blocks from here. At most `kept` blocks of each size are kept; other sizes and the
// blocks beyond go to and come from the system. A block that was kept holds what its last user left, not zeros. For
// any thread.
template <size_t... kSizes>
class KeptPages {
public:
    explicit KeptPages(size_t kept) : m_kept(kept) {}
    ~KeptPages() {
        for (std::vector<void*>& blocks : m_blocks) {
            for (void* block : blocks)
                FreePages(block);
        }
    }
    KeptPages(const KeptPages&) = delete;
    KeptPages& operator=(const KeptPages&) = delete;

    void* Allocate(size_t size) {
        if (const size_t index = IndexOf(size); index < sizeof...(kSizes)) {
            const std::lock_guard lock(m_mutex);
            if (!m_blocks[index].empty()) {
                void* const block = m_blocks[index].back();
                m_blocks[index].pop_back();
                return block;
            }
        }
        return AllocatePages(size);
    }

    void Free(void* block, size_t size) {
        if (const size_t index = IndexOf(size); block && index < sizeof...(kSizes)) {
            const std::lock_guard lock(m_mutex);
            if (m_blocks[index].size() < m_kept) {
                m_blocks[index].reserve(m_kept);  // once, so that keeping never allocates
                m_blocks[index].push_back(block);
                return;
            }
        }
        FreePages(block);
    }

private:
    static size_t IndexOf(size_t size) {
        constexpr std::array<size_t, sizeof...(kSizes)> kAll = {kSizes...};
        return static_cast<size_t>(std::ranges::find(kAll, size) - kAll.begin());
    }

    const size_t m_kept;
    std::mutex m_mutex;
    std::array<std::vector<void*>, sizeof...(kSizes)> m_blocks;
};

// A PageAllocator over the KeptPages that the function `kStore` returns.
template <class T, auto kStore>
struct KeptPageAllocator {
    using value_type = T;
    template <class U>
    struct rebind {
        using other = KeptPageAllocator<U, kStore>;
    };

    KeptPageAllocator() = default;
    template <class U>
    KeptPageAllocator(const KeptPageAllocator<U, kStore>&) {}

    T* allocate(size_t count) {
        if (count > SIZE_MAX / sizeof(T)) throw std::bad_array_new_length();
        void* const block = kStore().Allocate(count * sizeof(T));
        if (!block) throw std::bad_alloc();
        return static_cast<T*>(block);
    }
    void deallocate(T* block, size_t count) { kStore().Free(block, count * sizeof(T)); }

    template <class U>
    bool operator==(const KeptPageAllocator<U, kStore>&) const {
        return true;
    }
};

template <class T>
struct PageDeleter {
    void operator()(T* object) const {
        object->~T();
        FreePages(object);
    }
};

template <class T>
using PageOwned = std::unique_ptr<T, PageDeleter<T>>;

// A value-initialised T. Throws std::bad_alloc when memory runs out.
template <class T>
PageOwned<T> MakePageOwned() {
    T* const block = PageAllocator<T>().allocate(1);
    return PageOwned<T>(::new (block) T());
}
