#include "transfer/ftp_client.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <new>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "foundation/handles.h"
#include "foundation/log.h"
#include "foundation/string_utils.h"
#include "foundation/wait.h"
#include "service/environment.h"
#include "transfer/ftp_connection.h"

namespace UploadDownload::WinInet {

namespace {

constexpr ErrorCode kStalled = MakeSystemErrorCode(ERROR_INTERNET_TIMEOUT);
constexpr ErrorCode kNoMemory = MakeSystemErrorCode(ERROR_NOT_ENOUGH_MEMORY);

// A line end would finish the command that carries the text, and the rest would run as a command of its own. A NUL
// would make it another name.
bool FitsOneCommand(std::string_view text) {
    using namespace std::string_view_literals;
    return text.find_first_of("\r\n\0"sv) == std::string_view::npos;
}

// A thread that is left behind runs this module's code until its call returns, so the module stays loaded for good.
void KeepThisModuleLoaded() {
    HMODULE module = nullptr;
    ::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                         reinterpret_cast<LPCWSTR>(&KeepThisModuleLoaded), &module);
}

}  // namespace

// What the caller and the transfer's thread share. Whichever lets go of it last ends it, and the caller may go first.
class CFTPClient::CRun {
public:
    CRun(SFtpAccount account, TransferListener listener, uint32_t stallTimeoutMs, uint64_t totalSize, Transfer transfer)
        : m_account(std::move(account)),
          m_listener(std::move(listener)),
          m_stallTimeoutMs(stallTimeoutMs),
          m_totalSize(totalSize),
          m_transfer(std::move(transfer)) {}

    explicit operator bool() const { return m_done && m_moved; }

    // On the transfer's thread.
    void Work() {
        CFTP connection({.progress = [this](const STransferState& state) { return Report(state); },
                         .answered = [this] { m_moved.Set(); },
                         .wanted = [this] { return IsWanted(); }});
        try {
            m_outcome = Run(connection);
        } catch (const std::bad_alloc&) {
            m_outcome = {kNoMemory};
        }
        m_done.Set();
    }

    struct SAwaited {
        STransferOutcome outcome;
        bool ended = false;  // else the transfer was given up, and its thread may still run
    };

    // Once the transfer has ended, or was given up as `limits` say. After that the caller is told nothing more.
    SAwaited Await(const STransferLimits& limits) {
        std::vector<HANDLE> objects = {m_done.get(), m_moved.get(), ServiceStoppingEvent()};
        if (limits.cancel) objects.push_back(limits.cancel);
        for (;;) {
            const std::optional<size_t> signalled = WaitForAnyPumpingMessages(objects, limits.stallTimeoutMs);
            if (signalled == 0) return {std::move(m_outcome), /*ended=*/true};
            if (signalled == 1) continue;
            GiveUp();
            if (signalled) return {{ErrorCode::UserCancelled}};
            LogDebug("FTP transfer given up after %u ms without a byte moved\r\n", limits.stallTimeoutMs);
            return {{kStalled, FormatString("The server has answered nothing for %u ms.", limits.stallTimeoutMs)}};
        }
    }

    // After an Await that ended.
    GlobalBlock TakeReceived() { return std::move(m_received); }

private:
    STransferOutcome Run(CFTP& connection) {
        if (!Report({m_totalSize, 0})) return {ErrorCode::UserCancelled};
        if (const ErrorCode code = connection.Connect(m_account, m_stallTimeoutMs); code != ErrorCode::Success) {
            return {code, connection.RefusingReply()};
        }
        return m_transfer(connection, m_received);
    }

    bool Report(const STransferState& state) {
        m_moved.Set();
        const std::scoped_lock lock(m_listenerLock);
        return !m_givenUp && m_listener(state);
    }

    bool IsWanted() {
        const std::scoped_lock lock(m_listenerLock);
        return !m_givenUp;
    }

    // Waits for a report that is under way, so that none comes after.
    void GiveUp() {
        const std::scoped_lock lock(m_listenerLock);
        m_givenUp = true;
    }

    const SFtpAccount m_account;
    const TransferListener m_listener;
    const uint32_t m_stallTimeoutMs;
    const uint64_t m_totalSize;
    const Transfer m_transfer;
    const Event m_done{Event::Kind::ManualReset};
    const Event m_moved;

    std::mutex m_listenerLock;
    bool m_givenUp = false;

    // Written by the transfer's thread before it sets m_done.
    STransferOutcome m_outcome;
    GlobalBlock m_received;
};

SDownload CFTPClient::StartFTPDownload(const std::string& remotePath) const {
    GlobalBlock received;
    STransferOutcome outcome = StartTransfer(
        remotePath, /*totalSize=*/0,
        [remotePath](CFTP& connection, GlobalBlock& data) { return connection.Download(remotePath, data); }, &received);
    return {std::move(outcome), std::move(received)};
}

STransferOutcome CFTPClient::StartFTPUpload(const std::string& remotePath, CUploadData data) const {
    const uint64_t size = data.Size();
    auto owned = std::make_shared<CUploadData>(std::move(data));
    return StartTransfer(remotePath, size, [remotePath, owned](CFTP& connection, GlobalBlock&) {
        return connection.Upload(remotePath, *owned);
    });
}

STransferOutcome CFTPClient::StartTransfer(const std::string& remotePath, uint64_t totalSize, Transfer transfer,
                                           GlobalBlock* received) const {
    // The server's name is sent too, when there is a proxy.
    const std::string_view sentTexts[] = {remotePath, m_account.user, m_account.password, m_account.server};
    if (!std::ranges::all_of(sentTexts, FitsOneCommand)) return {ErrorCode::InvalidValue};

    const auto run =
        std::make_shared<CRun>(m_account, m_listener, m_limits.stallTimeoutMs, totalSize, std::move(transfer));
    if (!*run) return {kNoMemory};
    std::thread thread;
    try {
        thread = std::thread([run] { run->Work(); });
    } catch (const std::system_error&) {
        return {kNoMemory};
    }

    CRun::SAwaited awaited = run->Await(m_limits);
    if (!awaited.ended) {
        KeepThisModuleLoaded();
        thread.detach();
        return awaited.outcome;
    }
    thread.join();
    if (received && awaited.outcome.code == ErrorCode::Success) *received = run->TakeReceived();
    return awaited.outcome;
}

}  // namespace UploadDownload::WinInet
