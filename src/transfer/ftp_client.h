// Moves one file to or from an FTP server, in binary mode, over a connection of its own.
//
// The work runs on a new thread while the caller waits and pumps its window messages. Transfers share nothing, so any
// number may run at once. Success means that the whole file has arrived; otherwise the code is UserCancelled,
// InvalidValue for a text that cannot be sent, the stall time-out (ERROR_INTERNET_TIMEOUT), Busy, or that of the
// system's or WinInet's error, with the server's last reply where it gave one.
//
// A server can fall silent without closing its connection, and WinInet's calls may then block for ever. The caller is
// not held: once the transfer is cancelled, the service stops, or nothing has moved for the stall time-out, the answer
// comes at once. The transfer's WinInet handles are then closed, which ends the call that blocks where WinInet lets it
// (one that makes a handle, as the login does, is left to end by itself, and the handles are closed as it returns), and
// what the upload has left on the server is taken down over a connection of its own, each of whose calls WinInet
// bounds. A thread that is still blocked owns all that it uses, takes no further step on the server, reports nothing
// more, and ends by itself when its call returns. While a few such threads of a page's origin are left, a new transfer
// of that origin is refused with Busy; other origins still have their share.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "foundation/error_code.h"
#include "foundation/global_block.h"
#include "foundation/win32.h"
#include "transfer/upload_data.h"

namespace UploadDownload::WinInet {

class CFTP;

// The texts go to the server byte for byte.
struct SFtpAccount {
    std::string server;
    uint16_t port = 21;
    std::string user = {};  // empty for an anonymous login
    std::string password = {};
    bool passive = true;
    std::string proxy = {};  // empty for the system's own settings
};

// What ends a transfer before the server does.
struct STransferLimits {
    static constexpr uint32_t kDefaultStallTimeoutMs = 30'000;

    // How long the transfer may wait with no byte moved and no reply of the server; INFINITE for ever.
    uint32_t stallTimeoutMs = kDefaultStallTimeoutMs;
    // An event whose setting ends the transfer with UserCancelled, or null.
    HANDLE cancel = nullptr;
    // The origin of the page, whose share of the transfers that were given up and still wait this one takes.
    std::string origin = {};
};

struct STransferState {
    uint64_t totalSize = 0;  // 0 while it is not known
    uint64_t transferred = 0;
};

// Called on the transfer's thread, once before it connects and then after every piece. False stops the transfer.
using TransferListener = std::function<bool(const STransferState&)>;

struct STransferOutcome {
    ErrorCode code = ErrorCode::Success;
    std::string detail = {};  // the server's reply that refused the transfer, or else what explains the failure
};

struct SDownload {
    STransferOutcome outcome;
    GlobalBlock data = {};  // nothing after a failure
};

class CFTPClient {
public:
    CFTPClient(SFtpAccount account, TransferListener listener, STransferLimits limits = {})
        : m_account(std::move(account)), m_listener(std::move(listener)), m_limits(limits) {}

    SDownload StartFTPDownload(const std::string& remotePath) const;
    // Creates missing folders, counting from the server's root. The file is stored under a temporary name beside the
    // remote path and renamed into place once it is whole, so that a failure leaves the remote path as it was. Where
    // the server renames nothing onto a file, the old file is moved aside until the new one stands in its place. Where
    // it renames nothing at all, the upload fails if a file stands at the path, and is else stored under its own name,
    // and deleted there after a failure as far as the server still answers. Once the file begins to move into place, a
    // cancel is no longer heeded: the outcome is what came of the move, or the stall time-out where the server is
    // silent for a short while after the cancel.
    STransferOutcome StartFTPUpload(const std::string& remotePath, CUploadData data) const;

private:
    class CRun;
    // Runs on the transfer's thread. A download puts the file into `received`.
    using Transfer = std::function<STransferOutcome(CFTP&, GlobalBlock& received)>;

    STransferOutcome StartTransfer(const std::string& remotePath, uint64_t totalSize, Transfer transfer,
                                   GlobalBlock* received = nullptr) const;

    SFtpAccount m_account;
    TransferListener m_listener;
    STransferLimits m_limits;
};

}  // namespace UploadDownload::WinInet
