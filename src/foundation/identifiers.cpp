/*
 * Builds identifiers as text, either from the system's UUID generator or from the clock and an
 * atomic counter, which needs no lock.
 */
#include "foundation/identifiers.h"

#include <atomic>

#include "foundation/clock.h"
#include "foundation/string_utils.h"
#include "foundation/win32.h"

#include <rpc.h>

std::string NewUuidString() {
    UUID uuid;
    if (::UuidCreate(&uuid) != RPC_S_OK) return {};
    const ByteView tail(uuid.Data4);
    return FormatString("%08lx-%04x-%04x-%s-%s", uuid.Data1, uuid.Data2, uuid.Data3, BytesToHex(tail.first(2)).c_str(),
                        BytesToHex(tail.subspan(2)).c_str());
}

std::string GenerateUid() {
    static std::atomic<uint64_t> counter;
    // The counter tells apart uids made within the same millisecond.
    return FormatString("%llx%llx", static_cast<uint64_t>(UnixTimeMs()), ++counter);
}
