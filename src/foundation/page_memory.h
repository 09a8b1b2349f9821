// Memory in whole pages straight from the system, for big blocks that live as long as a session or a connection.
//
// The heap keeps a freed block of a few hundred kilobytes, and the small blocks that are allocated meanwhile settle
// in it; crowds of sessions then leave the heap a little bigger each time. Pages that are given back go back to the
// system. A block is rounded up to pages and comes zeroed; use this for blocks of 16 KiB and more.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

#include "foundation/handles.h"

void* AllocatePages(size_t size);  // null when memory runs out
void FreePages(void* block);

// An unnamed section of that many bytes of memory, which another process maps through a handle of its own; empty when
// the system gives none.
UniqueHandle CreateSharedMemory(uint64_t size);

// Gives the pages of a large block back to the system a few megabytes at a time; its content is lost. Freeing a block
// of some hundred megabytes at once holds the process's map of memory for tens of milliseconds, and every thread that
// takes a page fault or maps memory meanwhile waits: call this just before. Smaller blocks are left as they are.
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
