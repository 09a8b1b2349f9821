// What crosses the pipe between the service and a worker: a 62-byte header, then the payload that it announces.
//
//     service                        worker
//     Request          ----------->
//                      <-----------  Received, before the worker does anything with it
//                      <-----------  any number of events, and Replies that ask for an image
//     Acknowledgement  ----------->  for each of these that NeedsAcknowledgement
//                      <-----------  the end: a Reply or an ending event (scanners), Completed (files), or Failed
//
// A packet belongs to the request with the same task and sequence. Any field may hold anything that a peer likes.
#pragma once

#include <cstdint>

#include "foundation/error_code.h"
#include "foundation/global_block.h"
#include "twain/member_id.h"

enum class PacketStatus : uint32_t {
    Request = 0,  // also that of the events of a scan
    Reply = 1,
    Acknowledgement = 2,
    Completed = 3,
    Remove = 4,  // the worker forgets the request; with no such request, a sign of life
    Failed = 5,
    Exit = 7,
    Heartbeat = 8,
    CancelAllAndExit = 9,
    Received = 10,  // the worker's receipt: it has taken the request, and will not leave it to another
};

enum class PacketEvent : uint32_t {
    None = 11,

    // The TWAIN callbacks. Their payload is the session's state.
    PreTransfer = 12,
    PostTransfer = 13,
    PostTransferAsync = 14,
    PreAllTransfers = 15,
    PostAllTransfers = 16,
    TransferCancelled = 17,
    TransferError = 18,
    SourceUIClose = 19,

    Image = 20,             // a DIB or a file's bytes; `value` is the source kind and `nonScanFlag` holds the flags
    PostLoad = 22,          // SPostLoadEvent
    FilePath = 23,          // SFilePathEvent
    Progress = 24,          // SProgressEvent
    WebcamFrame = 25,       // a DIB, or nothing when the frame is in the shared section
    PostLoadAsync = 26,     // SPostLoadEvent
    RemoteScanStatus = 27,  // a text
    VideoStopped = 28,
    OperationTimeout = 29,
    TemporaryFolder = 30,  // where the worker is about to make temporary files, as UTF-8 text, before the first one
    ImageSection = 31,     // a page of Image in a section, as worker/link/page_section.h has it
    SectionWanted = 32,    // the worker asks for a section for such pages
    PayloadSections = 33,  // the service's sections for payloads, as worker/link/payload_sections.h has it
};

// The header's `data` when its payload is in the receiver's section and not in the pipe.
inline constexpr uint64_t kPayloadInSection = 1;

inline constexpr int32_t kNoSequence = -1;
inline constexpr int32_t kNoValue = -1;

#pragma pack(push, 1)

struct TaskPackageHeader {
    MemberId task{};
    int32_t sequence = kNoSequence;
    PacketStatus status = PacketStatus::Request;
    uint64_t clientEvent = 0;  // the two are tokens to be echoed, never handles to be used
    uint64_t workerEvent = 0;
    uint32_t size = 0;
    uint64_t data = 0;  // kPayloadInSection, or nothing to the receiver
    PacketEvent event = PacketEvent::None;
    int32_t error = 0;  // an ErrorCode or a TWAIN condition code
    int32_t value = kNoValue;
    uint32_t showUI = 0;  // the source's dialog is shown
    uint16_t started = 0;
    uint32_t nonScanFlag = 0;  // a device request that is meant for the file worker
};

// The payload of SendEventToScannerUI.
struct ScannerUIEventRecord {
    static constexpr uint32_t kWatchFront = 3;
    static constexpr uint32_t kStopWatchingFront = 4;

    uint32_t sequence = 0;
    uint32_t type = 0;
    uint64_t window = 0;
    int32_t x = 0;
    int32_t y = 0;
    char windows[260] = {};
};

#pragma pack(pop)

static_assert(sizeof(TaskPackageHeader) == 62);
static_assert(sizeof(ScannerUIEventRecord) == 284);

struct Packet {
    TaskPackageHeader header;
    GlobalBlock payload;
};

// Never kNoSequence.
int32_t NextPacketSequence();

// What the worker sends back for a request that it takes: the request's header with the status Received.
TaskPackageHeader ReceiptOf(const TaskPackageHeader& request);

// Why a packet says that its request failed. Never Success.
ErrorCode FailureOf(const TaskPackageHeader& header);

// The tasks that deliver pages, and last until an ending event.
bool IsTransferTask(MemberId task);
// The tasks during which the scan worker takes no other.
bool IsScanTask(MemberId task);

bool IsTwainEvent(PacketEvent event);
bool NeedsAcknowledgement(PacketEvent event);
// A source that shows its dialog and is not disabled after a batch may deliver another.
bool IsEndingEvent(const TaskPackageHeader& header, bool disableAfterAcquire);
