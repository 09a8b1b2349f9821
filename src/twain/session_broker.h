// What a session asks of the broker, which runs device operations in a helper process of the other bitness. A session
// that was given no broker behaves as with one of process type 0: everything runs here.
#pragma once

#include <cstdint>

#include "twain/broker_copy_header.h"
#include "twain/member_id.h"

// The answer to the offer to run an operation in another process.
enum class RouteResult : uint32_t {
    RunHere = 0,
    Done = 1,     // it ran there and the state it left is loaded; the error code tells how it went
    Refused = 2,  // it failed on the way; whoever refused has recorded why
    AskBroker = 3,
};

class ISessionBroker {
public:
    virtual ~ISessionBroker() = default;

    virtual RouteResult DoOperationNoData(MemberId id, bool wait) = 0;
    virtual void SetBrokerProcessType(int32_t type) = 0;

    // While it is active the devices are the helper's to close, not the session's.
    virtual bool IsActive() const = 0;
    virtual bool IsBrokerServerRunning() const = 0;

    // Puts the broker's own instance, windows and library path into a header that is about to be written.
    virtual void DescribeSender(BrokerCopyHeader& header) const = 0;
    virtual void RememberPeer(const BrokerCopyHeader& header) = 0;
};
