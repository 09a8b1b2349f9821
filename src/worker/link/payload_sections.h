// A payload of middling size crosses in a section of memory rather than through the pipe. The state records of a
// device request, some 300 KB each way, cost a dozen calls to the system when they crossed in pieces, and under Wine
// each piece also passed through the one server process of every program.
//
//     service                                                   worker
//     makes both sections and both events, and sends
//     PayloadSections with the worker's handles   ---------->   maps them
//     claims the section to the worker, copies the payload
//     in, and sends the header alone              ---------->   copies the payload out, and frees the section
//                                                 <----------   the same, the other way
//
// Each direction has a section and an auto-reset event that is set while the section is free. A sender claims it only
// when it is free at once, and otherwise sends through the pipe, so that nothing ever waits for a slow reader. The
// service makes both sections, of committed memory that cannot fault, and maps the worker's for reading only; the
// worker, which reads hostile files, can change what the service reads while the service copies it out, but the
// service reads nothing but its own copy, which it judges as it judges bytes from the pipe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "foundation/global_block.h"
#include "foundation/handles.h"

// Smaller payloads go through the pipe in the header's own write.
inline constexpr size_t kLeastSectionPayload = 64 * 1024;
inline constexpr size_t kPayloadSectionSize = 1024 * 1024;

#pragma pack(push, 1)

// The payload of PacketEvent::PayloadSections: handles in the worker's process, which the worker owns.
struct PayloadSectionsGrant {
    uint64_t toWorker = 0;        // may be mapped for reading
    uint64_t toWorkerFreed = 0;   // may be set, once the worker has copied a payload out
    uint64_t toService = 0;       // may be mapped for writing
    uint64_t toServiceFreed = 0;  // may be waited for, before the worker copies a payload in
};

#pragma pack(pop)

static_assert(sizeof(PayloadSectionsGrant) == 32);

class CPayloadSections {
public:
    // The service's end, and the grant that makes the worker's. Nothing when the system gives no section or cannot hand
    // it over: everything then crosses the pipe. The process needs the right to take handles.
    static std::optional<CPayloadSections> Make(HANDLE workerProcess, PayloadSectionsGrant& grant);
    // The worker's end. Takes over the handles, even when it gives nothing.
    static std::optional<CPayloadSections> Adopt(ByteView grant);

    // Whether a payload of that size may cross in the section.
    static bool Suits(size_t size) { return size >= kLeastSectionPayload && size <= kPayloadSectionSize; }
    // Copies the payload into the outgoing section when it is free. False, and no change, when it is not; the payload
    // then crosses the pipe.
    bool Put(ByteView payload);
    // The first `size` bytes of the incoming section, copied out, after which the section is free for the peer. An
    // empty block when memory runs out; nothing when the size is beyond the section.
    std::optional<GlobalBlock> Take(size_t size);

private:
    CPayloadSections() = default;

    UniqueHandle m_outgoing;
    UniqueMappedView m_outgoingView;
    UniqueHandle m_outgoingFreed;  // set by the peer
    UniqueHandle m_incoming;
    UniqueMappedView m_incomingView;
    UniqueHandle m_incomingFreed;  // set here
};
