#include "twain/broker_copy_header.h"

#include "foundation/log.h"
#include "foundation/record_fields.h"

namespace {

// What follows the total length and the identity.
bool SenderFields(auto&& io, auto& header) {
    return io(header.instanceUuid, header.clientWindow, header.mainWindow, header.controlDllPath,
              fields::As<uint32_t>(header.cancelRequested), header.value, fields::As<uint32_t>(header.webcam));
}

void TraceHeader(const char* function, const BrokerCopyHeader& header) {
    LogTrace("CBroker::%s: m_hBrokerClientWnd=%x, %s, webcam=%d", function, header.clientWindow,
             header.instanceUuid.c_str(), header.webcam);
}

}  // namespace

bool WriteCopyHeader(CMemBuffer& buffer, const BrokerCopyHeader& header) {
    TraceHeader("WriteCopyHeader", header);
    return WriteFields(buffer, uint64_t{0}, std::string_view(kCopyIdentityGuid)) &&
           SenderFields(FieldWriter(buffer), header);
}

bool WriteCopySize(CMemBuffer& buffer) {
    const size_t position = buffer.GetPosition();
    buffer.Seek(0);
    const bool written = buffer.WriteValue(uint64_t{buffer.GetLength()});
    buffer.Seek(static_cast<int64_t>(position));
    return written;
}

std::optional<BrokerCopyHeader> ReadCopyHeader(CMemBuffer& buffer) {
    uint64_t length = 0;
    std::string identity;
    if (!ReadFields(buffer, length, identity)) return std::nullopt;
    if (length != buffer.GetLength()) {
        LogTrace("CBroker::ReadCopyHeader size is diff, %llu %zu", length, buffer.GetLength());
        return std::nullopt;
    }
    if (identity != kCopyIdentityGuid) {
        LogTrace("CBroker::ReadCopyHeader guid is diff, %s %s", identity.c_str(), kCopyIdentityGuid);
        return std::nullopt;
    }

    BrokerCopyHeader header;
    if (!SenderFields(FieldReader(buffer), header)) return std::nullopt;
    TraceHeader("ReadCopyHeader", header);
    return header;
}
