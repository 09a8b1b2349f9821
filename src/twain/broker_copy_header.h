// The header that opens every session state on its way to another process, through the worker's pipe or the broker's
// window messages. Write the header, then the state, then call WriteCopySize.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

class CMemBuffer;

// Shared by every build that may talk to this one.
inline constexpr char kCopyIdentityGuid[] = "6F1C2B7E-94D3-4A58-B0E6-3C5D8A71F249";

struct BrokerCopyHeader {
    std::string instanceUuid;   // of the sender
    uint32_t clientWindow = 0;  // the window of the sender's broker
    uint32_t mainWindow = 0;
    std::string controlDllPath;
    bool cancelRequested = false;
    uint32_t value = 0;   // in a reply, the sequence number of its request
    bool webcam = false;  // a webcam state follows, not a TWAIN state
};

// Both are false when the buffer cannot grow.
bool WriteCopyHeader(CMemBuffer& buffer, const BrokerCopyHeader& header);
// Writes the buffer's length into its header. The position stays.
bool WriteCopySize(CMemBuffer& buffer);

// Empty when the header is cut short, is not ours, or states another length than the buffer has.
std::optional<BrokerCopyHeader> ReadCopyHeader(CMemBuffer& buffer);
