// CFTP: one WinInet connection to an FTP server. It blocks, and belongs to one thread from its making to its end,
// because WinInet keeps the server's last response for each thread.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "foundation/handles.h"
#include "transfer/ftp_client.h"

#include <wininet.h>

namespace UploadDownload::WinInet {

// What a connection tells whoever waits for it, and asks of them. Called on the connection's thread.
struct STransferHooks {
    TransferListener progress;       // after every piece; false stops the transfer
    std::function<void()> answered;  // the server has answered a step that moved no piece
    std::function<bool()> wanted;    // false once nobody waits for the outcome any more
};

class CFTP {
public:
    explicit CFTP(STransferHooks hooks) : m_hooks(std::move(hooks)) {}

    // `stallTimeoutMs` also goes to WinInet, for the calls that it bounds itself.
    ErrorCode Connect(const SFtpAccount& account, uint32_t stallTimeoutMs);
    STransferOutcome Download(const std::string& remotePath, GlobalBlock& data);
    STransferOutcome Upload(const std::string& remotePath, const CUploadData& data);

    // The reply by which the server refused the call that failed last, or empty when it refused nothing.
    const std::string& RefusingReply() const { return m_refusingReply; }

private:
    using UniqueInternet = UniqueResource<HINTERNET, ::InternetCloseHandle>;
    enum class Placing { Placed, NotWanted, NoRename };

    STransferOutcome Outcome(ErrorCode code) const;
    ErrorCode ReportError();
    std::optional<uint64_t> GetRemoteFileLength(const std::string& remotePath);
    UniqueInternet OpenFtpFile(const std::string& remotePath, DWORD access);
    bool CreateRemoteDirectories(const std::string& remotePath);
    ErrorCode Store(const std::string& remotePath, const CUploadData& data);
    Placing MoveIntoPlace(const std::string& temporaryPath, const std::string& remotePath);
    void DeleteRemoteFile(const std::string& remotePath);
    ErrorCode ReadFile(HINTERNET file, GlobalBlock& data);
    ErrorCode WriteFile(HINTERNET file, const CUploadData& data);
    ErrorCode CloseFtpFile(UniqueInternet file);
    bool ServerStillAnswers();

    const STransferHooks m_hooks;
    UniqueInternet m_session;
    UniqueInternet m_connection;
    std::string m_refusingReply;
};

}  // namespace UploadDownload::WinInet
