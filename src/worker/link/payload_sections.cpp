#include "worker/link/payload_sections.h"

#include <algorithm>

#include "foundation/log.h"
#include "foundation/page_memory.h"

namespace {

// Free at first.
UniqueHandle NewFreedEvent() {
    return UniqueHandle(::CreateEventW(nullptr, FALSE, TRUE, nullptr));
}

UniqueMappedView MapView(const UniqueHandle& section, DWORD access) {
    return UniqueMappedView(section ? ::MapViewOfFile(section.get(), access, 0, 0, kPayloadSectionSize) : nullptr);
}

HANDLE HandleOf(uint64_t value) {
    return reinterpret_cast<HANDLE>(static_cast<uintptr_t>(value));
}

}  // namespace

std::optional<CPayloadSections> CPayloadSections::Make(HANDLE workerProcess, PayloadSectionsGrant& grant) {
    CPayloadSections sections;
    sections.m_outgoing = CreateSharedMemory(kPayloadSectionSize);
    sections.m_outgoingView = MapView(sections.m_outgoing, FILE_MAP_WRITE);
    sections.m_outgoingFreed = NewFreedEvent();
    sections.m_incoming = CreateSharedMemory(kPayloadSectionSize);
    sections.m_incomingView = MapView(sections.m_incoming, FILE_MAP_READ);
    sections.m_incomingFreed = NewFreedEvent();
    if (!sections.m_outgoingView || !sections.m_outgoingFreed || !sections.m_incomingView ||
        !sections.m_incomingFreed) {
        LogDebug("no sections for the worker's payloads: %lu", ::GetLastError());
        return std::nullopt;
    }

    // Handles that were handed over before a failure stay with the worker, which closes them when it ends.
    const auto toWorker = HandOver(sections.m_outgoing.get(), workerProcess, SECTION_MAP_READ);
    const auto toWorkerFreed = HandOver(sections.m_outgoingFreed.get(), workerProcess, EVENT_MODIFY_STATE);
    const auto toService = HandOver(sections.m_incoming.get(), workerProcess, SECTION_MAP_READ | SECTION_MAP_WRITE);
    const auto toServiceFreed = HandOver(sections.m_incomingFreed.get(), workerProcess, SYNCHRONIZE);
    if (!toWorker || !toWorkerFreed || !toService || !toServiceFreed) {
        LogDebug("the sections for the worker's payloads could not be handed over: %lu", ::GetLastError());
        return std::nullopt;
    }
    grant = {*toWorker, *toWorkerFreed, *toService, *toServiceFreed};
    return sections;
}

std::optional<CPayloadSections> CPayloadSections::Adopt(ByteView grant) {
    const std::optional<PayloadSectionsGrant> granted =
        grant.size() == sizeof(PayloadSectionsGrant) ? ValueAt<PayloadSectionsGrant>(grant) : std::nullopt;
    if (!granted) return std::nullopt;
    CPayloadSections sections;
    sections.m_incoming.reset(HandleOf(granted->toWorker));
    sections.m_incomingFreed.reset(HandleOf(granted->toWorkerFreed));
    sections.m_outgoing.reset(HandleOf(granted->toService));
    sections.m_outgoingFreed.reset(HandleOf(granted->toServiceFreed));
    sections.m_incomingView = MapView(sections.m_incoming, FILE_MAP_READ);
    sections.m_outgoingView = MapView(sections.m_outgoing, FILE_MAP_WRITE);
    if (!sections.m_incomingView || !sections.m_outgoingView || !sections.m_incomingFreed ||
        !sections.m_outgoingFreed) {
        LogDebug("the sections for the service's payloads could not be mapped: %lu", ::GetLastError());
        return std::nullopt;
    }
    return sections;
}

bool CPayloadSections::Put(ByteView payload) {
    if (!Suits(payload.size()) || ::WaitForSingleObject(m_outgoingFreed.get(), 0) != WAIT_OBJECT_0) return false;
    std::copy_n(payload.data(), payload.size(), static_cast<uint8_t*>(m_outgoingView.get()));
    return true;
}

std::optional<GlobalBlock> CPayloadSections::Take(size_t size) {
    if (size > kPayloadSectionSize) return std::nullopt;
    GlobalBlock payload = GlobalBlock::Allocate(size);
    if (payload) std::copy_n(static_cast<const uint8_t*>(m_incomingView.get()), size, payload.data());
    ::SetEvent(m_incomingFreed.get());
    return payload;
}
