#include "transfer/ftp_client.h"

#include <algorithm>
#include <string_view>

#include "foundation/pumping_thread.h"
#include "transfer/ftp_connection.h"

namespace UploadDownload::WinInet {

namespace {

// A line end would finish the command that carries the text, and the rest would run as a command of its own. A NUL
// would make it another name.
bool FitsOneCommand(std::string_view text) {
    using namespace std::string_view_literals;
    return text.find_first_of("\r\n\0"sv) == std::string_view::npos;
}

}  // namespace

SDownload CFTPClient::StartFTPDownload(const std::string& remotePath) const {
    SDownload download;
    download.code = StartTransfer(remotePath, /*totalSize=*/0, [&](CFTP& connection) {
        download = connection.Download(remotePath);
        return download.code;
    });
    return download;
}

ErrorCode CFTPClient::StartFTPUpload(const std::string& remotePath, const CUploadData& data) const {
    return StartTransfer(remotePath, data.Size(),
                         [&](CFTP& connection) { return connection.Upload(remotePath, data); });
}

ErrorCode CFTPClient::StartTransfer(const std::string& remotePath, uint64_t totalSize,
                                    const std::function<ErrorCode(CFTP&)>& transfer) const {
    // The server's name is sent too, when there is a proxy.
    const std::string_view sentTexts[] = {remotePath, m_account.user, m_account.password, m_account.server};
    if (!std::ranges::all_of(sentTexts, FitsOneCommand)) return ErrorCode::InvalidValue;

    ErrorCode code = ErrorCode::UserCancelled;
    const bool ran = RunPumpingMessages([&] {
        if (!m_listener({totalSize, 0})) return;
        CFTP connection(m_listener);
        code = connection.Connect(m_account);
        if (code == ErrorCode::Success) code = transfer(connection);
    });
    return ran ? code : MakeSystemErrorCode(ERROR_NOT_ENOUGH_MEMORY);
}

}  // namespace UploadDownload::WinInet
