#include "transfer/ftp_connection.h"

#include <algorithm>
#include <vector>

#include "foundation/identifiers.h"
#include "foundation/log.h"
#include "foundation/string_utils.h"

namespace UploadDownload::WinInet {

namespace {

constexpr char kAgentName[] = "Halvorine";
constexpr size_t kPieceSize = 64 * 1024;

// WinInet would otherwise answer from its cache, with the size or the content that the file once had.
constexpr DWORD kBypassCache = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE;

constexpr ErrorCode kCutShort = MakeSystemErrorCode(ERROR_INTERNET_CONNECTION_ABORTED);
constexpr ErrorCode kNoMemory = MakeSystemErrorCode(ERROR_NOT_ENOUGH_MEMORY);
// For the control connection and for the data. Not every WinInet heeds them for FTP.
constexpr DWORD kTimeoutOptions[] = {INTERNET_OPTION_CONNECT_TIMEOUT, INTERNET_OPTION_SEND_TIMEOUT,
                                     INTERNET_OPTION_RECEIVE_TIMEOUT, INTERNET_OPTION_DATA_SEND_TIMEOUT,
                                     INTERNET_OPTION_DATA_RECEIVE_TIMEOUT};

const char* NullIfEmpty(const std::string& text) {
    return text.empty() ? nullptr : text.c_str();
}

int LastError() {
    return static_cast<int>(::GetLastError());
}

struct SResponse {
    DWORD error = 0;
    std::string text;
};

// Leaves the thread's last error as it is.
SResponse GetLastResponse() {
    // The buffer starts small, because Wine fills all of it, from a store of its own that is not much larger.
    constexpr size_t kUsualResponseSize = 1024;
    const LastErrorKeeper lastError;
    std::vector<char> buffer(kUsualResponseSize);
    DWORD error = 0;
    DWORD length = 0;
    const auto fetch = [&] {
        length = static_cast<DWORD>(buffer.size());
        return ::InternetGetLastResponseInfoA(&error, buffer.data(), &length);
    };
    if (!fetch()) {
        buffer.resize(size_t{length} + 1);
        if (!fetch()) return {};
    }
    return {error, std::string(FixedText(buffer))};
}

// The error of the call that has just failed. After a listing, Wine has it only in the response.
DWORD FailureOf(const SResponse& response) {
    const DWORD error = ::GetLastError();
    return error == ERROR_SUCCESS ? response.error : error;
}

enum class Verdict { None, Completed, Refused };

// What the last reply of a response says, by the first digit of its code (RFC 959, 4.2).
Verdict VerdictOf(std::string_view response) {
    constexpr size_t kReplyCodeLength = 3;
    const std::vector<std::string> lines = SplitString(response, '\n');
    const std::string code = lines.empty() ? "" : lines.back().substr(0, kReplyCodeLength);
    if (code.size() != kReplyCodeLength || !IsAllDigits(code)) return Verdict::None;
    if (code[0] == '2') return Verdict::Completed;
    return code[0] == '4' || code[0] == '5' ? Verdict::Refused : Verdict::None;
}

// Beside the file, hidden from the listings of most servers, and with the file's own extension, which a server may
// insist on.
std::string TemporaryPathBeside(const std::string& remotePath) {
    const size_t nameStart = remotePath.find_last_of('/') + 1;
    return remotePath.substr(0, nameStart) + ".~" + GenerateUid() + "." + remotePath.substr(nameStart);
}

}  // namespace

HINTERNET CInternetHandles::AdoptMade(HINTERNET handle) {
    if (!handle) return nullptr;
    {
        const std::scoped_lock lock(m_lock);
        if (!m_closed) {
            m_open.push_back(handle);
            return handle;
        }
    }
    ::InternetCloseHandle(handle);
    ::SetLastError(ERROR_INTERNET_OPERATION_CANCELLED);
    return nullptr;
}

bool CInternetHandles::Close(HINTERNET handle) {
    {
        const std::scoped_lock lock(m_lock);
        if (std::erase(m_open, handle) == 0) {
            ::SetLastError(ERROR_INTERNET_OPERATION_CANCELLED);
            return false;
        }
    }
    return ::InternetCloseHandle(handle);
}

void CInternetHandles::CloseAll() {
    {
        const std::scoped_lock lock(m_lock);
        m_closed = true;
        if (m_making > 0) return;
    }
    CloseOpen();
}

void CInternetHandles::EndMaking() {
    {
        const std::scoped_lock lock(m_lock);
        if (--m_making > 0 || !m_closed) return;
    }
    CloseOpen();
}

void CInternetHandles::CloseOpen() {
    std::vector<HINTERNET> open;
    {
        const std::scoped_lock lock(m_lock);
        open.swap(m_open);
    }
    const LastErrorKeeper lastError;
    for (auto handle = open.rbegin(); handle != open.rend(); ++handle)
        ::InternetCloseHandle(*handle);
}

HINTERNET CInternetHandles::Live(HINTERNET handle) {
    const std::scoped_lock lock(m_lock);
    return m_closed ? nullptr : handle;
}

CFTP::CHandle& CFTP::CHandle::operator=(CHandle&& other) noexcept {
    if (this != &other) {
        Close();
        m_handles = other.m_handles;
        m_handle = std::exchange(other.m_handle, {});
    }
    return *this;
}

// Logs the call that has just failed and gives its code, which is never Success.
ErrorCode CFTP::ReportError() {
    const SResponse response = GetLastResponse();
    LogDebug("Report error:%d, %s, last error:%d\r\n", static_cast<int>(response.error), response.text.c_str(),
             LastError());
    m_refusingReply.clear();
    if (VerdictOf(response.text) == Verdict::Refused) {
        m_refusingReply = response.text.substr(0, response.text.find_last_not_of(" \r\n") + 1);
    }
    ::SetLastError(FailureOf(response));
    return LastSystemErrorCode();
}

STransferOutcome CFTP::Outcome(ErrorCode code) const {
    return {code, code == ErrorCode::Success ? std::string() : m_refusingReply};
}

ErrorCode CFTP::Connect(const SFtpAccount& account, uint32_t stallTimeoutMs) {
    const DWORD accessType = account.proxy.empty() ? INTERNET_OPEN_TYPE_PRECONFIG : INTERNET_OPEN_TYPE_PROXY;
    m_session = CHandle(
        m_handles, [&] { return ::InternetOpenA(kAgentName, accessType, NullIfEmpty(account.proxy), nullptr, 0); });
    if (!m_session) return ReportError();
    // Where WinInet keeps to these itself, a call that waits on a silent server ends by itself too. Not all do.
    for (const DWORD option : kTimeoutOptions) {
        ::InternetSetOptionA(m_session.get(), option, &stallTimeoutMs, sizeof stallTimeoutMs);
    }

    m_connection = CHandle(m_handles, [&] {
        return ::InternetConnectA(m_session.get(), account.server.c_str(), account.port, NullIfEmpty(account.user),
                                  NullIfEmpty(account.password), INTERNET_SERVICE_FTP,
                                  account.passive ? INTERNET_FLAG_PASSIVE : 0, 0);
    });
    if (!m_connection) return ReportError();
    m_hooks.answered();
    return ErrorCode::Success;
}

STransferOutcome CFTP::Download(const std::string& remotePath, GlobalBlock& data) {
    const auto size = GetRemoteFileLength(remotePath);
    if (!size) return Outcome(ReportError());
    m_hooks.answered();
    data = GlobalBlock::Allocate(*size);
    if (!data) return {kNoMemory};

    CHandle file = OpenFtpFile(remotePath, GENERIC_READ);
    if (!file) return Outcome(ReportError());
    m_hooks.answered();
    ErrorCode code = ReadFile(file.get(), data);
    if (code == ErrorCode::Success) code = CloseFtpFile(std::move(file));
    if (code != ErrorCode::Success) data = {};
    return Outcome(code);
}

// A failure leaves the remote path as it was, but where the server renames nothing and no file stood there: the file is
// then stored under its own name, and deleted after a failure as far as the server still answers.
STransferOutcome CFTP::Upload(const std::string& remotePath, const CUploadData& data) {
    const std::string temporaryPath = TemporaryPathBeside(remotePath);
    if (!m_hooks.leaves({.temporaryPath = temporaryPath, .size = data.Size()})) return {ErrorCode::UserCancelled};
    if (const ErrorCode stored = Store(temporaryPath, data); stored != ErrorCode::Success) return Outcome(stored);
    const SPlacing placing = MoveIntoPlace(temporaryPath, remotePath, data.Size());
    if (placing.result == Placing::Placed) {
        m_hooks.leaves({});
        return {};
    }
    if (placing.result == Placing::NotWanted) return {ErrorCode::UserCancelled};  // the give-up takes the file down

    DeleteRemoteFile(temporaryPath);
    if (!m_hooks.leaves({})) return {ErrorCode::UserCancelled};
    if (placing.result == Placing::Failed || !IsCertainlyMissing(remotePath)) return Outcome(placing.code);
    LogDebug("the server renames nothing, so the file is stored under its own name\r\n");
    return StoreUnderItsOwnName(remotePath, data);
}

// Where nothing stood: until the file stands whole, a give-up takes it down as it would the temporary file.
STransferOutcome CFTP::StoreUnderItsOwnName(const std::string& remotePath, const CUploadData& data) {
    if (!m_hooks.leaves({.temporaryPath = remotePath, .size = data.Size()})) return {ErrorCode::UserCancelled};
    const ErrorCode stored = Store(remotePath, data);
    if (stored == ErrorCode::Success && !m_hooks.leaves({})) return {ErrorCode::UserCancelled};
    return Outcome(stored);
}

// After a failure the file is deleted, as far as the server still answers.
ErrorCode CFTP::Store(const std::string& remotePath, const CUploadData& data) {
    CHandle file = OpenFtpFile(remotePath, GENERIC_WRITE);
    if (!file && CreateRemoteDirectories(remotePath)) file = OpenFtpFile(remotePath, GENERIC_WRITE);
    if (!file) return ReportError();
    m_hooks.answered();

    ErrorCode code = WriteFile(file.get(), data);
    const ErrorCode closed = CloseFtpFile(std::move(file));
    if (code == ErrorCode::Success) code = closed;
    if (code != ErrorCode::Success) DeleteRemoteFile(remotePath);
    return code;
}

// Some servers rename nothing onto a file that exists. Its old file is then moved aside, and deleted only once the
// server has renamed the new one into its place; where that fails, it goes back. Each step is noted before it is sent,
// as its reply may never come, and none is taken once nobody waits for the upload: what it has moved is then put back
// by the give-up.
CFTP::SPlacing CFTP::MoveIntoPlace(const std::string& temporaryPath, const std::string& remotePath, uint64_t size) {
    // From here on the page hears what happened, as the remote path may change at any step.
    if (!m_hooks.committing()) return {Placing::NotWanted};
    if (RenameRemoteFile(temporaryPath, remotePath)) return {Placing::Placed};
    const ErrorCode refused = ReportError();
    SLeftovers setAside = {.temporaryPath = temporaryPath,
                           .asidePath = TemporaryPathBeside(remotePath),
                           .remotePath = remotePath,
                           .size = size};
    if (!m_hooks.leaves(setAside)) return {Placing::NotWanted};
    if (!RenameRemoteFile(remotePath, setAside.asidePath)) return {Placing::NoRename, refused};

    setAside.placing = true;
    if (!m_hooks.leaves(setAside)) return {Placing::NotWanted};
    if (RenameRemoteFile(temporaryPath, remotePath)) {
        if (m_hooks.leaves(setAside)) DeleteRemoteFile(setAside.asidePath);
        return {Placing::Placed};
    }
    const ErrorCode failed = ReportError();
    if (!m_hooks.leaves(setAside)) return {Placing::NotWanted};
    if (!RenameRemoteFile(setAside.asidePath, remotePath)) {
        LogDebug("the old file stays as %s\r\n", setAside.asidePath.c_str());
    }
    return {Placing::Failed, failed};
}

void CFTP::TakeDown(const SFtpAccount& account, const SLeftovers& leftovers, uint32_t timeoutMs) {
    if (leftovers.temporaryPath.empty() && leftovers.asidePath.empty()) return;
    CInternetHandles handles;
    CFTP connection({.answered = [] {}}, handles);
    if (connection.Connect(account, timeoutMs) != ErrorCode::Success) return;
    if (!leftovers.temporaryPath.empty()) connection.DeleteRemoteFile(leftovers.temporaryPath);
    if (leftovers.asidePath.empty() || connection.RenameRemoteFile(leftovers.asidePath, leftovers.remotePath)) return;
    // Where the new file stands in its place already, the server refuses to rename anything onto it; but a refusal
    // alone proves nothing, and the set-aside file is the only copy of the old one.
    if (leftovers.placing && connection.NewFileStands(leftovers.remotePath, leftovers.size)) {
        connection.DeleteRemoteFile(leftovers.asidePath);
    } else {
        LogDebug("the old file stays as %s\r\n", leftovers.asidePath.c_str());
    }
}

// By the size that the server lists under the name. A name that WinInet cannot list is never known to hold it.
bool CFTP::NewFileStands(const std::string& remotePath, uint64_t size) {
    WIN32_FIND_DATAA found{};
    return !ContainsText(remotePath, " ") && ListRemoteFile(remotePath, found) &&
           (uint64_t{found.nFileSizeHigh} << 32 | found.nFileSizeLow) == size;
}

// A reply, whether the server did the step or refused it, shows that the server still answers.
bool CFTP::Heard(bool done) {
    if (done || VerdictOf(GetLastResponse().text) != Verdict::None) m_hooks.answered();
    return done;
}

bool CFTP::RenameRemoteFile(const std::string& from, const std::string& to) {
    if (Heard(::FtpRenameFileA(m_connection.get(), from.c_str(), to.c_str()))) return true;
    LogDebug("FtpRenameFile last error:%d\r\n", LastError());
    return false;
}

// Keeps the thread's last error and the refusing reply, which say why the transfer failed.
void CFTP::DeleteRemoteFile(const std::string& remotePath) {
    const LastErrorKeeper lastError;
    if (!Heard(::FtpDeleteFileA(m_connection.get(), remotePath.c_str())))
        LogDebug("FtpDeleteFile last error:%d\r\n", LastError());
}

// 0 also stands for a size that is not known.
std::optional<uint64_t> CFTP::GetRemoteFileLength(const std::string& remotePath) {
    WIN32_FIND_DATAA found{};
    if (ListRemoteFile(remotePath, found)) return uint64_t{found.nFileSizeHigh} << 32 | found.nFileSizeLow;
    // WinInet cannot list a path with a blank in it, though it can fetch one.
    if (ContainsText(remotePath, " ")) return 0;
    return std::nullopt;
}

// Only where the server has listed the path and found nothing. Keeps the thread's last error.
bool CFTP::IsCertainlyMissing(const std::string& remotePath) {
    const LastErrorKeeper lastError;
    WIN32_FIND_DATAA found{};
    if (ContainsText(remotePath, " ") || ListRemoteFile(remotePath, found)) return false;
    const DWORD error = FailureOf(GetLastResponse());
    return error == ERROR_NO_MORE_FILES || error == ERROR_FILE_NOT_FOUND;
}

bool CFTP::ListRemoteFile(const std::string& remotePath, WIN32_FIND_DATAA& found) {
    const CHandle listing(m_handles, [&] {
        return ::FtpFindFirstFileA(m_connection.get(), remotePath.c_str(), &found, kBypassCache, 0);
    });
    return Heard(static_cast<bool>(listing));
}

CFTP::CHandle CFTP::OpenFtpFile(const std::string& remotePath, DWORD access) {
    CHandle file(m_handles, [&] {
        return ::FtpOpenFileA(m_connection.get(), remotePath.c_str(), access, FTP_TRANSFER_TYPE_BINARY | kBypassCache,
                              0);
    });
    if (!file) LogDebug("FtpOpenFile last error:%d\r\n", LastError());
    return file;
}

// True when the file's own folder stands, and so there is a point in trying the file again. Another transfer may make
// any of the folders meanwhile, and the server's refusal to make one that stands is no failure.
bool CFTP::CreateRemoteDirectories(const std::string& remotePath) {
    const std::string path = remotePath.starts_with('/') ? remotePath : '/' + remotePath;
    const std::string folder = path.substr(0, path.rfind('/'));
    if (folder.empty()) return false;

    const auto create = [this](const std::string& name) {
        return ::FtpCreateDirectoryA(m_connection.get(), name.c_str());
    };
    if (create(folder)) return true;
    // Any of these may exist already.
    for (size_t end = folder.find('/', 1); end != std::string::npos; end = folder.find('/', end + 1)) {
        create(folder.substr(0, end));
    }
    return create(folder) || FolderStands(folder);
}

// By entering it. The current folder is kept, as the paths that do not start with '/' count from it.
bool CFTP::FolderStands(const std::string& folder) {
    char current[MAX_PATH];
    DWORD length = sizeof current;
    if (!::FtpGetCurrentDirectoryA(m_connection.get(), current, &length)) return false;
    if (!::FtpSetCurrentDirectoryA(m_connection.get(), folder.c_str())) return false;
    LogDebug("the folder %s has been made meanwhile\r\n", folder.c_str());
    return ::FtpSetCurrentDirectoryA(m_connection.get(), current);
}

// `data` comes with the size that the server listed. Fewer bytes than that are a failure; more are taken, as some
// servers list every file with the size 0.
ErrorCode CFTP::ReadFile(HINTERNET file, GlobalBlock& data) {
    const uint64_t listedSize = data.size();
    std::vector<uint8_t> piece(kPieceSize);
    uint64_t received = 0;
    for (;;) {
        DWORD count = 0;
        if (!::InternetReadFile(file, piece.data(), kPieceSize, &count)) {
            LogDebug("CWinInet::ReadFile last error:%d\r\n", LastError());
            return ReportError();
        }
        if (count == 0) break;

        if (received + count > data.size() && !data.Resize(2 * (received + count))) return kNoMemory;
        std::copy_n(piece.begin(), count, data.begin() + received);
        received += count;
        const uint64_t total = listedSize == 0 ? 0 : std::max(listedSize, received);
        if (!m_hooks.progress({total, received})) return ErrorCode::UserCancelled;
    }
    if (received < listedSize) return kCutShort;

    data.Resize(received);
    LogDebug("CWinInet::ReadFile finished\r\n");
    return ErrorCode::Success;
}

ErrorCode CFTP::WriteFile(HINTERNET file, const CUploadData& data) {
    std::vector<uint8_t> buffer(kPieceSize);
    for (uint64_t sent = 0; sent < data.Size();) {
        const auto piece = data.Read(
            sent,
            MutableByteView(buffer).first(static_cast<size_t>(std::min<uint64_t>(kPieceSize, data.Size() - sent))));
        if (!piece) {
            LogDebug("CWinInet::WriteFile read last error:%d\r\n", LastError());
            return ReportError();
        }
        DWORD count = 0;
        if (!::InternetWriteFile(file, piece->data(), static_cast<DWORD>(piece->size()), &count)) {
            LogDebug("CWinInet::WriteFile2 last error:%d\r\n", LastError());
            return ReportError();
        }
        if (count == 0) return kCutShort;

        sent += count;
        if (!m_hooks.progress({data.Size(), sent})) return ErrorCode::UserCancelled;
    }
    LogDebug("CWinInet::WriteFile finished\r\n");
    return ErrorCode::Success;
}

// Only now does the server say how the transfer went, and WinInet does not make that the outcome of the call.
ErrorCode CFTP::CloseFtpFile(CHandle file) {
    if (!file.Close()) return ReportError();
    switch (VerdictOf(GetLastResponse().text)) {
    case Verdict::Completed: return ErrorCode::Success;
    case Verdict::Refused: ::SetLastError(ERROR_INTERNET_EXTENDED_ERROR); return ReportError();
    case Verdict::None: break;
    }
    // Either WinInet has not kept the reply, or the server went away before it gave one.
    return ServerStillAnswers() ? ErrorCode::Success : kCutShort;
}

bool CFTP::ServerStillAnswers() {
    char folder[MAX_PATH];
    DWORD length = sizeof folder;
    return ::FtpGetCurrentDirectoryA(m_connection.get(), folder, &length);
}

}  // namespace UploadDownload::WinInet
