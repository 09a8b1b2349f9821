// Moves one file to or from an FTP server, in binary mode, over a connection of its own.
//
// The work runs on a new thread while the caller waits and pumps its window messages. Transfers share nothing, so any
// number may run at once. Success means that the whole file has arrived; otherwise the code is UserCancelled,
// InvalidValue for a text that cannot be sent, or that of the system's or WinInet's error.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "foundation/error_code.h"
#include "foundation/global_block.h"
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

struct STransferState {
    uint64_t totalSize = 0;  // 0 while it is not known
    uint64_t transferred = 0;
};

// Called on the transfer's thread, once before it connects and then after every piece. False stops the transfer.
using TransferListener = std::function<bool(const STransferState&)>;

struct SDownload {
    ErrorCode code = ErrorCode::Success;
    GlobalBlock data = {};  // nothing after a failure
};

class CFTPClient {
public:
    CFTPClient(SFtpAccount account, TransferListener listener)
        : m_account(std::move(account)), m_listener(std::move(listener)) {}

    SDownload StartFTPDownload(const std::string& remotePath) const;
    // Creates missing folders, counting from the server's root. After a failure the remote file is deleted.
    ErrorCode StartFTPUpload(const std::string& remotePath, const CUploadData& data) const;

private:
    ErrorCode StartTransfer(const std::string& remotePath, uint64_t totalSize,
                            const std::function<ErrorCode(CFTP&)>& transfer) const;

    SFtpAccount m_account;
    TransferListener m_listener;
};

}  // namespace UploadDownload::WinInet
