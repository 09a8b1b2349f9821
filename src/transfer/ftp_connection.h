// CFTP: one WinInet connection to an FTP server. It blocks, and belongs to one thread from its making to its end,
// because WinInet keeps the server's last response for each thread.
#pragma once

#include <optional>
#include <string>

#include "foundation/handles.h"
#include "transfer/ftp_client.h"

#include <wininet.h>

namespace UploadDownload::WinInet {

class CFTP {
public:
    // The listener must outlive the connection.
    explicit CFTP(const TransferListener& listener) : m_listener(listener) {}

    ErrorCode Connect(const SFtpAccount& account);
    SDownload Download(const std::string& remotePath);
    ErrorCode Upload(const std::string& remotePath, const CUploadData& data);

private:
    using UniqueInternet = UniqueResource<HINTERNET, ::InternetCloseHandle>;

    std::optional<uint64_t> GetRemoteFileLength(const std::string& remotePath);
    UniqueInternet OpenFtpFile(const std::string& remotePath, DWORD access);
    bool CreateRemoteDirectories(const std::string& remotePath);
    ErrorCode ReadFile(HINTERNET file, GlobalBlock& data);
    ErrorCode WriteFile(HINTERNET file, const CUploadData& data);
    ErrorCode CloseFtpFile(UniqueInternet file);
    bool ServerStillAnswers();

    const TransferListener& m_listener;
    UniqueInternet m_session;
    UniqueInternet m_connection;
};

}  // namespace UploadDownload::WinInet
