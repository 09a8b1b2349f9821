#include "transfer/ftp_client.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <new>
#include <string_view>
#include <system_error>
#include <thread>
#include <unordered_map>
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
// How long the server may keep silent while an upload that the page has cancelled moves its file into place.
constexpr uint32_t kMovingAfterCancelTimeoutMs = 10'000;
// For each call of the connection that takes down what a transfer that was given up has left on the server.
constexpr uint32_t kTakeDownTimeoutMs = 10'000;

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

// Transfers that were given up and whose threads, or whose taking down, still run. Each holds a thread, its connection
// and what it sends, for as long as WinInet keeps its call waiting. So that the servers of one page keep no other from
// FTP, the transfers are counted by the origin of their page, and an origin holds at most half of what the others
// leave, as renderings share the image memory: one alone holds 8.
class CLeftBehind {
public:
    static constexpr uint32_t kCapacity = 16;

    // How many the origin holds, where one more would exceed its share.
    static std::optional<uint32_t> FullShareOf(const std::string& origin) {
        const std::scoped_lock lock(s_lock);
        const auto held = s_held.find(origin);
        const uint32_t own = held == s_held.end() ? 0 : held->second;
        // Transfers that were running when their origin reached its share may have been given up since.
        const uint32_t others = s_total - own;
        if (others < kCapacity && own < (kCapacity - others) / 2) return std::nullopt;
        return own;
    }

    static void Add(const std::string& origin) {
        const std::scoped_lock lock(s_lock);
        ++s_held[origin];
        ++s_total;
    }

    static void Remove(const std::string& origin) {
        const std::scoped_lock lock(s_lock);
        if (--s_held[origin] == 0) s_held.erase(origin);
        --s_total;
    }

private:
    static inline std::mutex s_lock;
    static inline std::unordered_map<std::string, uint32_t> s_held;  // of the origins that hold any
    static inline uint32_t s_total = 0;
};

}  // namespace

// What the caller, the transfer's thread and the taking down of a transfer that was given up share. Whichever lets go
// of it last ends it, and the caller may go first.
class CFTPClient::CRun : public std::enable_shared_from_this<CRun> {
public:
    CRun(SFtpAccount account, TransferListener listener, const STransferLimits& limits, uint64_t totalSize,
         Transfer transfer)
        : m_account(std::move(account)),
          m_listener(std::move(listener)),
          m_stallTimeoutMs(limits.stallTimeoutMs),
          m_origin(limits.origin),
          m_totalSize(totalSize),
          m_transfer(std::move(transfer)) {}
    CRun(const CRun&) = delete;
    CRun& operator=(const CRun&) = delete;

    ~CRun() {
        if (m_leftBehind) CLeftBehind::Remove(m_origin);
    }

    explicit operator bool() const { return m_done && m_moved; }

    // On the transfer's thread.
    void Work() {
        CFTP connection({.progress = [this](const STransferState& state) { return Report(state); },
                         .answered = [this] { m_moved.Set(); },
                         .committing = [this] { return Commit(); },
                         .leaves = [this](const SLeftovers& leftovers) { return Leave(leftovers); }},
                        m_handles);
        try {
            m_outcome = Run(connection);
        } catch (const std::bad_alloc&) {
            m_outcome = {kNoMemory};
        }
        m_done.Set();
        // The call that was under way at the give-up may have changed the files since they were taken down.
        if (!IsWanted()) TakeDown();
    }

    struct SAwaited {
        STransferOutcome outcome;
        bool ended = false;  // else the transfer was given up, and its thread may still run
    };

    // Once the transfer has ended, or was given up as `limits` say. After that the caller is told nothing more. A
    // cancel is not heeded once an upload has begun to move its file into place, so that the page hears what came of
    // it; but a server that is silent then is given up sooner.
    SAwaited Await(const STransferLimits& limits) {
        std::vector<HANDLE> objects = {m_done.get(), m_moved.get(), ServiceStoppingEvent()};
        if (limits.cancel) objects.push_back(limits.cancel);
        uint32_t stallTimeoutMs = limits.stallTimeoutMs;
        bool cancelled = false;
        for (;;) {
            // Each answer of the server starts the silence anew.
            const std::optional<size_t> signalled = WaitForAnyPumpingMessages(objects, stallTimeoutMs);
            if (signalled == 0) return {std::move(m_outcome), /*ended=*/true};
            if (signalled == 1) continue;
            if (signalled == kCancelled) {
                if (GiveUp(Heeding::NotWhileCommitting)) return {{ErrorCode::UserCancelled}};
                objects.pop_back();
                stallTimeoutMs = std::min(stallTimeoutMs, kMovingAfterCancelTimeoutMs);
                cancelled = true;
                continue;
            }
            GiveUp(Heeding::Always);
            if (signalled) return {{ErrorCode::UserCancelled}};  // the service stops
            LogDebug("FTP transfer given up after %u ms without a byte moved\r\n", stallTimeoutMs);
            return {{kStalled, FormatString(cancelled ? "The upload was cancelled while its file moved into place, and "
                                                        "the server has answered nothing for %u ms since."
                                                      : "The server has answered nothing for %u ms.",
                                            stallTimeoutMs)}};
        }
    }

    // After an Await that ended.
    GlobalBlock TakeReceived() { return std::move(m_received); }

private:
    static constexpr size_t kCancelled = 3;  // the index of the cancel among the objects that Await waits for
    enum class Heeding { Always, NotWhileCommitting };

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

    bool Commit() {
        const std::scoped_lock lock(m_listenerLock);
        m_committing = !m_givenUp;
        return m_committing;
    }

    // Once the transfer is given up, what was noted last is what the give-up takes down.
    bool Leave(const SLeftovers& leftovers) {
        const std::scoped_lock lock(m_listenerLock);
        if (m_givenUp) return false;
        m_leftovers = leftovers;
        return true;
    }

    // Waits for a report that is under way, so that none comes after. False for a cancel that is not heeded.
    bool GiveUp(Heeding heeding) {
        {
            const std::scoped_lock lock(m_listenerLock);
            if (heeding == Heeding::NotWhileCommitting && m_committing) return false;
            m_givenUp = true;
        }
        if (m_done.Wait(0)) return true;
        CLeftBehind::Add(m_origin);
        m_leftBehind = true;
        // Closing a handle may wait for the server's last reply, and taking down is a connection of its own.
        auto owner = std::make_unique<std::shared_ptr<CRun>>(shared_from_this());
        if (::TrySubmitThreadpoolCallback(EndGivenUp, owner.get(), nullptr)) static_cast<void>(owner.release());
        return true;
    }

    // Closing its handles ends the call that the transfer's thread waits in, where WinInet lets it, or else as that
    // call returns. Where it does not, the server may still carry out the step that the call had sent: the thread takes
    // down again once it returns.
    static void CALLBACK EndGivenUp(PTP_CALLBACK_INSTANCE, void* context) {
        const std::unique_ptr<std::shared_ptr<CRun>> owner(static_cast<std::shared_ptr<CRun>*>(context));
        CRun& run = **owner;
        run.m_handles.CloseAll();
        run.TakeDown();
    }

    // One at a time, as each may put a file back.
    void TakeDown() {
        const std::scoped_lock takingDown(m_takeDownLock);
        SLeftovers leftovers;
        {
            const std::scoped_lock lock(m_listenerLock);
            leftovers = m_leftovers;
        }
        CFTP::TakeDown(m_account, leftovers, kTakeDownTimeoutMs);
    }

    const SFtpAccount m_account;
    const TransferListener m_listener;
    const uint32_t m_stallTimeoutMs;
    const std::string m_origin;
    const uint64_t m_totalSize;
    const Transfer m_transfer;
    const Event m_done{Event::Kind::ManualReset};
    const Event m_moved;
    CInternetHandles m_handles;
    bool m_leftBehind = false;  // by the caller, in GiveUp

    std::mutex m_takeDownLock;
    std::mutex m_listenerLock;
    bool m_givenUp = false;
    bool m_committing = false;
    SLeftovers m_leftovers;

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
    if (const std::optional<uint32_t> leftBehind = CLeftBehind::FullShareOf(m_limits.origin)) {
        return {ErrorCode::Busy,
                FormatString("%u transfers of this page's origin that were given up still wait on their servers.",
                             *leftBehind)};
    }

    const auto run = std::make_shared<CRun>(m_account, m_listener, m_limits, totalSize, std::move(transfer));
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
