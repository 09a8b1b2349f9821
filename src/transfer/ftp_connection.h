// CFTP: one WinInet connection to an FTP server. It blocks, and belongs to one thread from its making to its end,
// because WinInet keeps the server's last response for each thread.
//
// Its WinInet handles are kept in a CInternetHandles that the caller owns, so that another thread can close them: that
// is how a WinInet call that blocks on a silent server is ended, but for one that makes a handle, which they wait for.
// A connection whose handles were closed fails every call after that.
#pragma once

#include <concepts>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "foundation/win32.h"
#include "transfer/ftp_client.h"

#include <wininet.h>

namespace UploadDownload::WinInet {

// The WinInet handles of one connection. Any thread may close them all; a handle adopted after that is closed at once.
//
// WinInet holds no reference of its own to the object that a call is making until the call returns, and closing the
// handle that it is made from frees it under the call, which then goes on to use it: InternetConnect, which waits for
// the server's greeting and login, is such a call. So the handles are closed only while none is being made; a CloseAll
// meanwhile is carried out as the call returns.
class CInternetHandles {
public:
    CInternetHandles() = default;
    CInternetHandles(const CInternetHandles&) = delete;
    CInternetHandles& operator=(const CInternetHandles&) = delete;
    ~CInternetHandles() { CloseAll(); }

    // Runs `make`, the WinInet call that makes a handle, and gives that handle back, or null (with
    // ERROR_INTERNET_OPERATION_CANCELLED) when the handles were closed.
    template <typename Make>
    HINTERNET Adopt(Make&& make) {
        {
            const std::scoped_lock lock(m_lock);
            ++m_making;
        }
        const HINTERNET handle = AdoptMade(std::forward<Make>(make)());
        EndMaking();
        return handle;
    }
    // As InternetCloseHandle, for an adopted handle. Closing may wait for the server's last reply.
    bool Close(HINTERNET handle);
    // The newest first, so that a handle goes before the one that it was made from. While a handle is being made, the
    // closing is left to the end of that call, and this returns at once.
    void CloseAll();
    // The handle while the handles are open, else null: a handle that was closed must not be used, as WinInet may have
    // given its value to another connection meanwhile.
    HINTERNET Live(HINTERNET handle);

private:
    HINTERNET AdoptMade(HINTERNET handle);
    void EndMaking();
    void CloseOpen();

    std::mutex m_lock;
    std::vector<HINTERNET> m_open;
    bool m_closed = false;
    uint32_t m_making = 0;  // calls under way that make a handle
};

// What an upload has left on the server while it runs, so that a transfer that is given up can take it down.
struct SLeftovers {
    // The new file, whole or not, until it stands in its place; where the server renames nothing, under its own name.
    std::string temporaryPath;
    std::string asidePath;   // the old file, while the new one is being moved into its place
    std::string remotePath;  // where the old file belongs
    uint64_t size = 0;       // of the new file, by which it is known under the remote path
    bool placing = false;    // the new file may have been renamed into its place
};

// What a connection tells whoever waits for it, and asks of them. Called on the connection's thread.
struct STransferHooks {
    TransferListener progress;       // after every piece; false stops the transfer
    std::function<void()> answered;  // the server has answered a step that moved no piece
    // Before an upload moves its file into place. False when nobody waits any more; after true, a cancel is not heeded.
    std::function<bool()> committing;
    // Before each step that changes what an upload leaves on the server, with what it may leave once the step is
    // taken, whether the server answers it or not. False when nobody waits any more: the step is then not taken, and
    // what was noted before stands.
    std::function<bool(const SLeftovers&)> leaves;
};

class CFTP {
public:
    CFTP(STransferHooks hooks, CInternetHandles& handles)
        : m_hooks(std::move(hooks)), m_handles(handles), m_session(handles), m_connection(handles) {}

    // `stallTimeoutMs` also goes to WinInet, for the calls that it bounds itself.
    ErrorCode Connect(const SFtpAccount& account, uint32_t stallTimeoutMs);
    STransferOutcome Download(const std::string& remotePath, GlobalBlock& data);
    STransferOutcome Upload(const std::string& remotePath, const CUploadData& data);
    // Over a connection of its own, whose every call WinInet bounds by `timeoutMs`: deletes the temporary file, and
    // puts an old file that was set aside back in its place, or deletes it where the server lists the new one there.
    // Anything else stays as it is, the old file under the name it was set aside as.
    static void TakeDown(const SFtpAccount& account, const SLeftovers& leftovers, uint32_t timeoutMs);

    // The reply by which the server refused the call that failed last, or empty when it refused nothing.
    const std::string& RefusingReply() const { return m_refusingReply; }

private:
    // An adopted handle, closed with the object.
    class CHandle {
    public:
        explicit CHandle(CInternetHandles& handles) : m_handles(&handles), m_handle(nullptr) {}
        // `make` is the WinInet call that makes the handle.
        template <std::invocable Make>
        CHandle(CInternetHandles& handles, Make&& make)
            : m_handles(&handles), m_handle(handles.Adopt(std::forward<Make>(make))) {}
        CHandle(CHandle&& other) noexcept : m_handles(other.m_handles), m_handle(std::exchange(other.m_handle, {})) {}
        CHandle& operator=(CHandle&& other) noexcept;
        ~CHandle() {
            const LastErrorKeeper lastError;
            Close();
        }

        explicit operator bool() const { return m_handle != nullptr; }
        HINTERNET get() const { return m_handles->Live(m_handle); }
        bool Close() { return !m_handle || m_handles->Close(std::exchange(m_handle, {})); }

    private:
        CInternetHandles* m_handles;
        HINTERNET m_handle;
    };
    // NoRename: the server renamed nothing, and nothing was touched.
    enum class Placing { Placed, NotWanted, NoRename, Failed };
    struct SPlacing {
        Placing result;
        ErrorCode code = ErrorCode::Success;  // that of the rename that failed, whose reply RefusingReply gives
    };

    STransferOutcome Outcome(ErrorCode code) const;
    ErrorCode ReportError();
    std::optional<uint64_t> GetRemoteFileLength(const std::string& remotePath);
    bool ListRemoteFile(const std::string& remotePath, WIN32_FIND_DATAA& found);
    bool IsCertainlyMissing(const std::string& remotePath);
    CHandle OpenFtpFile(const std::string& remotePath, DWORD access);
    bool CreateRemoteDirectories(const std::string& remotePath);
    bool FolderStands(const std::string& folder);
    ErrorCode Store(const std::string& remotePath, const CUploadData& data);
    SPlacing MoveIntoPlace(const std::string& temporaryPath, const std::string& remotePath, uint64_t size);
    STransferOutcome StoreUnderItsOwnName(const std::string& remotePath, const CUploadData& data);
    bool RenameRemoteFile(const std::string& from, const std::string& to);
    void DeleteRemoteFile(const std::string& remotePath);
    bool NewFileStands(const std::string& remotePath, uint64_t size);
    bool Heard(bool done);
    ErrorCode ReadFile(HINTERNET file, GlobalBlock& data);
    ErrorCode WriteFile(HINTERNET file, const CUploadData& data);
    ErrorCode CloseFtpFile(CHandle file);
    bool ServerStillAnswers();

    const STransferHooks m_hooks;
    CInternetHandles& m_handles;
    CHandle m_session;
    CHandle m_connection;
    std::string m_refusingReply;
};

}  // namespace UploadDownload::WinInet
