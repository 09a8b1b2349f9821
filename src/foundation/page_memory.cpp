#include "foundation/page_memory.h"

#include <windows.h>

void* AllocatePages(size_t size) {
    return ::VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

void FreePages(void* block) {
    if (block) ::VirtualFree(block, 0, MEM_RELEASE);
}
