// The session's side of the broker: which actions may run, and the helper program that runs them.
#include "worker/link/broker.h"

#include <algorithm>

#include "foundation/identifiers.h"
#include "foundation/log.h"
#include "foundation/mem_buffer.h"
#include "foundation/paths.h"
#include "foundation/string_utils.h"
#include "foundation/text_encoding.h"
#include "imageio/operation_record.h"
#include "service/process_launch.h"
#include "twain/session_log.h"
#include "twain/twain_base.h"
#include "worker/link/wait_dialog.h"
#include "worker/link/worker_names.h"

namespace {

constexpr size_t kMaxRunningActions = 5;

// The helper announces itself by its window alone, so that has to be looked for.
constexpr uint32_t kServerPollMs = 30;
constexpr uint32_t kFirstServerWaitMs = 20'000;
constexpr uint32_t kLaterServerWaitMs = 100;
constexpr uint32_t kTotalServerWaitMs = 120'000;

std::string NewServerClassName() {
    static std::atomic<int> counter = 0;
    return FormatString("Halvorine_DEP_BrokerS_%s_%lu_%d", kWorkerVersion, ::GetCurrentProcessId(), ++counter);
}

bool IsAlwaysCompatible(MemberId action) {
    return action == MemberId::EncodeImage || action == MemberId::DecodeImage || action == MemberId::DeleteFileAndDir;
}

bool IsLongAction(MemberId action) {
    using enum MemberId;
    constexpr MemberId kLong[] = {SelectSource, SaveAsBMP, SaveAsPNG,     SaveAsTIFF,
                                  SaveAsJPEG,   SaveAsPDF, SaveBlobToFile};
    return std::ranges::find(kLong, action) != std::end(kLong);
}

}  // namespace

std::optional<SBrokerProgram> BrokerProgramOf(int32_t type, const std::string& folder, const std::string& serverClass) {
    struct Helper {
        const char* bitness;
        const char* flag;
    };
    static constexpr Helper kHelpers[] = {{"", "TRUE"}, {"", "FALSE"}, {"x64", "TRUE"}, {"x64", "FALSE"}, {"", "TRUE"}};
    if (type < 1 || type > std::ssize(kHelpers)) return std::nullopt;
    const Helper& helper = kHelpers[type - 1];

    // The helpers of both kinds lie with the 32-bit files.
    constexpr std::string_view kMark = "x64";
    std::string programFolder = folder;
    if (const auto mark = FindStringInText(folder, kMark)) programFolder.erase(*mark, kMark.size());

    return SBrokerProgram{
        .executable = programFolder + "HalvorineScanning" + helper.bitness + ".exe",
        .commandLine = FormatString(R"("%s" "%s" "%s")", kCopyIdentityGuid, serverClass.c_str(), helper.flag),
        .controlDllPath = folder + "CorvantisCtrl" + helper.bitness + ".dll"};
}

CBroker::CBroker(CTwainBase& owner, int32_t type)
    : m_owner(owner), m_type(type), m_instanceUuid(NewUuidString()), m_serverClass(NewServerClassName()) {}

CBroker::~CBroker() {
    StopClient();
}

void CBroker::SetBrokerProcessType(int32_t type) {
    if (m_type.exchange(type) != type && type != 0) StopClient();
}

void CBroker::StopClient() {
    const std::scoped_lock startLock(m_startLock);
    if (m_window) {
        NotifyBrokerServer(ServerNotice::Exit);
        ExitThread();
    }
    m_serverWaitMs = 0;
    const std::scoped_lock lock(m_lock);
    m_serverClass = NewServerClassName();
    m_runningActions.clear();
}

RouteResult CBroker::DoOperation(MemberId action, bool wait, GlobalBlock data) {
    if (!CheckAndPrepare()) return RouteResult::RunHere;
    if (!CheckActionCompatible(action)) {
        m_owner.SetErrorCode(ErrorCode::Busy);
        return RouteResult::Refused;
    }

    m_owner.ClearError();
    const bool accepted = HandOver({action, wait, std::move(data)});
    if (wait || !accepted) RemoveRunningAction(action);
    if (accepted) {
        LogTrace("DoOperation: completed action=%u", ToInt(action));
    } else {
        LogTrace("DoOperation: SendMessage, may be busy");
        if (m_owner.GetErrorCode() != ErrorCode::Timeout) m_owner.SetErrorCode(MakeSystemErrorCode(ERROR_BUSY));
    }
    return RouteResult::Done;
}

bool CBroker::CheckAndPrepare() {
    if (!IsActive() || m_instanceUuid.empty()) return false;
    LogTrace("CheckAndPrepare: BrokerProcessType=%d", m_type.load());

    const std::scoped_lock lock(m_startLock);
    if (!m_window && !InitClient()) {
        LogTrace("CheckAndPrepare:InitBrokerClient: last error=%lu, BrokerProcessType=%d", ::GetLastError(),
                 m_type.load());
        return false;
    }
    if (FindBrokerServer() || CreateBrokerServer()) {
        m_serverWaitMs = 0;
        return true;
    }
    LogTrace("CheckAndPrepare:CreateBrokerServer: BrokerProcessType=%d", m_type.load());
    return false;
}

// One device action and one file action may run side by side.
bool CBroker::CheckActionCompatible(MemberId action) {
    const auto refuse = [](const std::string& why) {
        LogTrace("%s", why.c_str());
        return false;
    };
    const auto isOfItsKind = [action](MemberId running) { return IsNonScanTask(running) == IsNonScanTask(action); };

    const std::scoped_lock lock(m_lock);
    if (!IsAlwaysCompatible(action)) {
        if (m_runningActions.size() >= kMaxRunningActions) {
            return refuse(FormatString("Two actions %u is in processing", ToInt(action)));
        }
        if (std::ranges::count(m_runningActions, action) > 0) return refuse("The same action is in processing");
        if (std::ranges::any_of(m_runningActions, isOfItsKind)) {
            return refuse("One actions is in processing, and current request action is not an compatible action");
        }
    }
    m_runningActions.push_back(action);
    return true;
}

void CBroker::RemoveRunningAction(MemberId action) {
    const std::scoped_lock lock(m_lock);
    const auto running = std::ranges::find(m_runningActions, action);
    if (running != m_runningActions.end()) m_runningActions.erase(running);
}

// True when the helper has accepted the action.
bool CBroker::HandOver(Action action) {
    const auto accepted = action.accepted;
    if (action.wait && IsLongAction(action.id)) {
        const auto post = [&](HWND dialog) {
            action.waitDialog = dialog;
            const bool posted = ::PostMessageW(m_window, kAction, 0, m_actions.Put(std::move(action)));
            if (!posted) ::PostMessageW(dialog, WaitDialogMessage::kClose, 0, 0);
        };
        const SWaitDialog dialog = {.title = "halvorine_broker_wait_dlg",
                                    .parent = m_owner.GetTWAINWindowHandle(),
                                    .visible = false,
                                    .onCreated = post};
        if (ShowWaitDialog(dialog)) return *accepted;
    }
    ::SendMessageW(m_window, kAction, 0, m_actions.Put(std::move(action)));
    return *accepted;
}

std::string CBroker::ServerClassName() const {
    const std::scoped_lock lock(m_lock);
    return m_serverClass;
}

HWND CBroker::FindBrokerServer() const {
    return ::FindWindowW(Utf8ToWString(ServerClassName()).c_str(), nullptr);
}

bool CBroker::CreateBrokerServer() {
    const bool starting = m_serverWaitMs > 0;
    if (!starting && !StartBrokerServer()) return false;

    const uint32_t patienceMs = starting ? kLaterServerWaitMs : kFirstServerWaitMs;
    const uint32_t endMs = std::min(m_serverWaitMs + patienceMs, kTotalServerWaitMs);
    for (; m_serverWaitMs < endMs; m_serverWaitMs += kServerPollMs) {
        ::Sleep(kServerPollMs);
        if (FindBrokerServer()) return true;
    }
    return false;
}

bool CBroker::StartBrokerServer() {
    const auto program = BrokerProgramOf(m_type, GetThisModuleFolder(), ServerClassName());
    if (!program) return false;
    const DWORD attributes = ::GetFileAttributesW(ToWidePath(program->executable).c_str());
    LogTrace("CreateBrokerServer::GetFileAttributes:%lu last error=%lu", attributes, ::GetLastError());
    if (attributes == INVALID_FILE_ATTRIBUTES) return false;

    // What this process has open is closed here, not by the helper that is to come.
    const int32_t type = m_type.exchange(0);
    m_owner.ResetTwainSession();
    m_type = type;
    {
        const std::scoped_lock lock(m_lock);
        m_runningActions.clear();
    }

    const auto process = CreateProcessAsServiceUser({program->executable, program->commandLine, NORMAL_PRIORITY_CLASS});
    LogTrace("CreateBrokerServer::CreateProcess last error=%lu", ::GetLastError());
    return process.has_value();
}

void CBroker::NotifyBrokerServer(ServerNotice notice) {
    const HWND server = FindBrokerServer();
    BrokerCopyHeader header = {.mainWindow = HandleBits(m_owner.GetTWAINWindowHandle()),
                               .cancelRequested = m_owner.GetXferState() == XferState::CancelAsked};
    DescribeSender(header);
    CMemBuffer buffer;
    if (!server || !WriteCopyHeader(buffer, header) || !WriteCopySize(buffer)) return;

    constexpr auto kNoAction = static_cast<ULONG_PTR>(-1);
    const bool taken = SendRecord(server, ToInt(notice), kNoAction, buffer.GetContent());
    LogTrace("CBroker::NotifyBrokerServer %llu, %d", uint64_t{ToInt(notice)}, taken);
}

// A process that serves requests answers in the name of whoever asked.
void CBroker::DescribeSender(BrokerCopyHeader& header) const {
    const std::scoped_lock lock(m_lock);
    const bool answers = m_peer && IsWorkerProcess();
    header.instanceUuid = answers ? m_peer->instanceUuid : m_instanceUuid;
    header.clientWindow = answers ? m_peer->clientWindow : HandleBits(m_window);
    if (const auto program = BrokerProgramOf(m_type, GetThisModuleFolder(), m_serverClass)) {
        header.controlDllPath = program->controlDllPath;
    }
}

void CBroker::RememberPeer(const BrokerCopyHeader& header) {
    const std::scoped_lock lock(m_lock);
    m_peer = header;
}
