#include "worker/link/page_section.h"

#include <algorithm>

#include "foundation/log.h"
#include "foundation/page_memory.h"
#include "imaging/bands.h"

namespace {

// Pieces of a page, kBandRows to a band: an A4 page in colour at 200 dpi is copied on three cores, which leaves the
// others to the renderers of the pages after it.
constexpr size_t kPieceBytes = 64 * 1024;

// Most of the time that a page's copy takes goes to the system's giving memory that is new to the process its pages,
// which several cores do faster than one.
void CopyOnSeveralCores(ByteView bytes, uint8_t* to) {
    const auto pieces = static_cast<int>((bytes.size() + kPieceBytes - 1) / kPieceBytes);
    ForEachBand(pieces, bytes.size(), [&](int first, int end) {
        const size_t begin = static_cast<size_t>(first) * kPieceBytes;
        const size_t size = std::min(static_cast<size_t>(end) * kPieceBytes, bytes.size()) - begin;
        std::copy_n(bytes.data() + begin, size, to + begin);
    });
}

}  // namespace

std::optional<PageSection> PageSection::Make(size_t capacity) {
    PageSection section;
    section.m_section = CreateSharedMemory(capacity);
    if (!section.m_section) return std::nullopt;
    section.m_view.reset(::MapViewOfFile(section.m_section.get(), FILE_MAP_WRITE, 0, 0, capacity));
    if (!section.m_view) return std::nullopt;
    section.m_capacity = capacity;
    return section;
}

bool PageSection::Hold(ByteView page) {
    if (page.size() > m_capacity) return false;
    CopyOnSeveralCores(page, static_cast<uint8_t*>(m_view.get()));
    m_size = page.size();
    return true;
}

PageSectionRecord PageSection::Record() const {
    return {.section = reinterpret_cast<uintptr_t>(m_section.get()), .size = m_size};
}

std::optional<GlobalBlock> TakePageSection(HANDLE workerProcess, const PageSectionRecord& record) {
    // No larger than a packet could carry, so that this road lets a worker claim no more of the service's memory.
    const auto size = static_cast<size_t>(record.size);
    if (record.section == 0 || size == 0 || record.size > UINT32_MAX) return std::nullopt;
    UniqueHandle section;
    const auto handle = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(record.section));
    if (!::DuplicateHandle(workerProcess, handle, ::GetCurrentProcess(), section.put(), FILE_MAP_READ, FALSE, 0)) {
        LogDebug("the worker's page section %llu could not be had: %lu",
                 static_cast<unsigned long long>(record.section), ::GetLastError());
        return std::nullopt;
    }
    // A view longer than the section fails, so a worker cannot make the service read past it.
    const UniqueMappedView view(::MapViewOfFile(section.get(), FILE_MAP_READ, 0, 0, size));
    if (!view) {
        LogDebug("the worker's page section of %zu bytes could not be mapped: %lu", size, ::GetLastError());
        return std::nullopt;
    }
    GlobalBlock page = GlobalBlock::Allocate(size);
    if (page) CopyOnSeveralCores({static_cast<const uint8_t*>(view.get()), size}, page.data());
    return page;
}
