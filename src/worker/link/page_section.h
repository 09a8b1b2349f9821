// A large page, scanned or loaded, that a worker hands to the service in a section of memory rather than through the
// pipe, whose bytes the system copies twice on their way.
//
//     worker                                                    service
//     SectionWanted event, a PageSectionWish  --------------->  PageSections::Grant: a section of that size for the
//                                                               turn, in place of the one before
//                                              <-------------   Acknowledgement: a PageSectionGrant, or nothing
//     PageSection::Adopt, then Hold(dib): the page in it
//     ImageSection event, a PageSectionRecord  ------------->   PageSections::Take: the page in a block of its own
//                                              <-------------   Acknowledgement
//     may write the section again
//
// The service makes the sections because the worker, which reads hostile files or hosts drivers, is trusted less: a
// section that the worker made could be one whose pages are only reserved, or one over a file on a removable or remote
// disk, and the service's copy out of it would fault. One that the service made is committed memory, and the worker's
// handle has only the rights to map it, so that the worker cannot change what the service reads but for the page's
// bytes, which are checked once copied. Two sections take turns, so that the service copies a page out of one while the
// next is written into the other; they live as long as the request on the service's side, and as long as the worker's
// handles on the other.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "foundation/global_block.h"
#include "foundation/handles.h"

// Smaller pages cross the pipe: their section would cost more than it saves.
inline constexpr size_t kPageSectionThreshold = size_t{4} << 20;
inline constexpr uint32_t kPageSectionTurns = 2;

#pragma pack(push, 1)

// The payload of PacketEvent::SectionWanted.
struct PageSectionWish {
    uint32_t turn = 0;  // below kPageSectionTurns
    uint64_t size = 0;  // of the section
};

// The payload of its acknowledgement. The worker owns the handle, and closes it when it is done with the section.
struct PageSectionGrant {
    uint64_t section = 0;  // the handle in the worker's process
};

// The payload of PacketEvent::ImageSection.
struct PageSectionRecord {
    uint32_t turn = 0;  // of the section that holds the page
    uint64_t size = 0;  // of the page, from the start of the section
};

#pragma pack(pop)

static_assert(sizeof(PageSectionWish) == 12 && sizeof(PageSectionGrant) == 8 && sizeof(PageSectionRecord) == 12);

// The worker's end: a section that the service granted. A page written into it again costs no new memory. It is mapped
// only while a page is written, so that in the address space of a worker for 32-bit drivers the two sections of the
// largest pages do not take the room that the driver needs for the next.
class PageSection {
public:
    // Takes over the handle. Nothing when the grant is empty.
    static std::optional<PageSection> Adopt(ByteView grant, size_t capacity);

    size_t Capacity() const { return m_capacity; }
    // Copies the page in. False, and no change, when it does not fit or the section cannot be mapped.
    bool Hold(ByteView page);
    size_t Size() const { return m_size; }

private:
    PageSection() = default;

    UniqueHandle m_section;
    size_t m_capacity = 0;
    size_t m_size = 0;
};

// The service's end: the sections that it made for the pages of one request.
class PageSections {
public:
    // The process needs the right to take handles.
    explicit PageSections(HANDLE workerProcess) : m_worker(workerProcess) {}

    // Whether a worker may ask for it: a turn that there is, and no more memory than the largest page that a worker
    // makes (kMaxDibBytes), since the whole section is committed before a byte of the page has come.
    static bool Admits(const PageSectionWish& wish);
    // A new section for the turn, in place of the one before, handed to the worker with the rights that writing a page
    // takes. Nothing when the system gives none: the page then crosses the pipe. The wish must be admitted.
    std::optional<PageSectionGrant> Grant(const PageSectionWish& wish);
    // The page, copied out of the section of its turn. Nothing when that section was never granted or holds fewer
    // bytes; an empty block when memory runs out.
    std::optional<GlobalBlock> Take(const PageSectionRecord& record) const;

private:
    struct Section {
        UniqueHandle handle;
        UniqueMappedView view;
        size_t size = 0;
    };

    HANDLE m_worker;
    std::array<Section, kPageSectionTurns> m_sections;
};
