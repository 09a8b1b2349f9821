// A large loaded page that the file worker hands to the service in a section of memory rather than through the pipe.
//
//     worker                                                    service
//     PageSection::Hold(dib): the page in an unnamed section
//     ImageSection event, a PageSectionRecord  ------------->   TakePageSection: a handle of its own to the section,
//                                                               and the page in a block of its own
//                                              <-------------   Acknowledgement
//     may write the section again
//
// The worker names the section by its handle in the worker's process, which the service owns and duplicates from.
// The worker keeps the section, and leaves it as it is, until the acknowledgement or the end of the link. A worker
// that dies before the service has its handle leaves nothing in the service, and its page is not taken.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "foundation/global_block.h"
#include "foundation/handles.h"

// Smaller pages cross the pipe: their section would cost more than it saves.
inline constexpr size_t kPageSectionThreshold = size_t{4} << 20;

#pragma pack(push, 1)

// The payload of PacketEvent::ImageSection.
struct PageSectionRecord {
    uint64_t section = 0;  // the handle in the worker's process
    uint64_t size = 0;     // of the page, from the start of the section
};

#pragma pack(pop)

static_assert(sizeof(PageSectionRecord) == 16);

// The worker's end: a section that holds one page at a time, mapped for as long as it lives, so that a page written
// into it again costs no new memory.
class PageSection {
public:
    // Nothing when the system gives no section of that size.
    static std::optional<PageSection> Make(size_t capacity);

    size_t Capacity() const { return m_capacity; }
    // Copies the page in. False, and no change, when it does not fit.
    bool Hold(ByteView page);
    PageSectionRecord Record() const;

private:
    PageSection() = default;

    UniqueHandle m_section;
    UniqueMappedView m_view;
    size_t m_capacity = 0;
    size_t m_size = 0;
};

// The service's end: the page, copied out of the worker's section, which is closed again. Nothing when the worker's
// handle cannot be had, the size is more than a packet could carry, or the section cannot be mapped for the whole
// size; an empty block when memory runs out.
std::optional<GlobalBlock> TakePageSection(HANDLE workerProcess, const PageSectionRecord& record);
