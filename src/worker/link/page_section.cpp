#include "worker/link/page_section.h"

#include <algorithm>

#include "foundation/log.h"
#include "foundation/page_memory.h"
#include "imaging/bands.h"
#include "imaging/dib.h"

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

std::optional<PageSection> PageSection::Adopt(ByteView grant, size_t capacity) {
    const std::optional<PageSectionGrant> granted =
        grant.size() == sizeof(PageSectionGrant) ? ValueAt<PageSectionGrant>(grant) : std::nullopt;
    if (!granted || granted->section == 0) return std::nullopt;
    PageSection section;
    section.m_section.reset(reinterpret_cast<HANDLE>(static_cast<uintptr_t>(granted->section)));
    section.m_capacity = capacity;
    return section;
}

bool PageSection::Hold(ByteView page) {
    if (page.size() > m_capacity) return false;
    const UniqueMappedView view(::MapViewOfFile(m_section.get(), FILE_MAP_WRITE, 0, 0, page.size()));
    if (!view) return false;
    CopyOnSeveralCores(page, static_cast<uint8_t*>(view.get()));
    m_size = page.size();
    return true;
}

bool PageSections::Admits(const PageSectionWish& wish) {
    return wish.turn < kPageSectionTurns && wish.size != 0 && wish.size <= kMaxDibBytes;
}

std::optional<PageSectionGrant> PageSections::Grant(const PageSectionWish& wish) {
    Section& section = m_sections[wish.turn];
    section = {};
    const auto size = static_cast<size_t>(wish.size);
    UniqueHandle handle = CreateSharedMemory(size);
    UniqueMappedView view(handle ? ::MapViewOfFile(handle.get(), FILE_MAP_READ, 0, 0, size) : nullptr);
    if (!view) {
        LogDebug("no section of %zu bytes for the worker's page: %lu", size, ::GetLastError());
        return std::nullopt;
    }
    const std::optional<uint64_t> inWorker = HandOver(handle.get(), m_worker, SECTION_MAP_READ | SECTION_MAP_WRITE);
    if (!inWorker) {
        LogDebug("the section for the worker's page could not be handed over: %lu", ::GetLastError());
        return std::nullopt;
    }
    section = {std::move(handle), std::move(view), size};
    return PageSectionGrant{*inWorker};
}

std::optional<GlobalBlock> PageSections::Take(const PageSectionRecord& record) const {
    if (record.turn >= kPageSectionTurns) return std::nullopt;
    const Section& section = m_sections[record.turn];
    if (!section.view || record.size == 0 || record.size > section.size) return std::nullopt;
    const auto size = static_cast<size_t>(record.size);
    GlobalBlock page = GlobalBlock::Allocate(size);
    if (page) CopyOnSeveralCores({static_cast<const uint8_t*>(section.view.get()), size}, page.data());
    return page;
}
