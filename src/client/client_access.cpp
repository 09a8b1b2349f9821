// The three gates, the user's word on a site, and the files that the user has picked.
#include <algorithm>
#include <random>

#include "client/twain_client.h"
#include "foundation/files.h"
#include "foundation/log.h"
#include "foundation/paths.h"
#include "foundation/string_utils.h"
#include "service/authorization_store.h"
#include "service/settings.h"
#include "service/write_rule.h"

namespace {

// What the configuration says about one kind of access.
struct GateRules {
    bool enabled;
    bool openToRemotePeers;
    bool userDecides;
    ErrorCode refusal;
};

GateRules RulesOf(SiteAccessKind kind) {
    switch (kind) {
    case SiteAccessKind::Scanner:
        return {IsScannerAccessEnabled(), true, IsScannerAccessAuthEnabled(), ErrorCode::ScanDisallowed};
    case SiteAccessKind::LocalFile:
        return {IsFileAccessEnabled(), IsRemoteFileAccessAllowed(), IsFileAccessAuthEnabled(),
                ErrorCode::LocalFilesDisallowed};
    case SiteAccessKind::Camera: break;
    }
    return {IsWebcamAccessEnabled(), false, IsWebcamAccessAuthEnabled(), ErrorCode::WebcamDisallowed};
}

std::string NewSessionName() {
    constexpr uint32_t kFirstNumbers = 32768;
    static std::atomic<uint32_t> counter = std::random_device()() % kFirstNumbers;
    return FormatString("session_%u", ++counter);
}

std::string WithForwardSlashes(std::string_view path) {
    std::string normal(path);
    std::ranges::replace(normal, '\\', '/');
    return normal;
}

}  // namespace

bool CTwainClient::PassGate(SiteAccessKind kind, bool userChoosesFile) {
    ResetError();
    const GateRules rules = RulesOf(kind);
    if (!rules.enabled || (!rules.openToRemotePeers && !GetLocalAccess())) return Fail(rules.refusal);

    if (rules.userDecides) {
        SiteDecision decision = GetDecision(kind);
        // Choosing a file is consent enough, unless the user has already said no.
        if (decision == SiteDecision::None) {
            decision = userChoosesFile ? SiteDecision::AllowOnce : CheckAccessAuthorization(kind);
        }
        if (!IsAllowed(decision)) return Fail(rules.refusal);
    }
    return Succeed();
}

// The switch is read once and goes with the path. Otherwise a page could pass the gate with the dialog on, and turn it
// off from another queue before the operation looks.
std::optional<FileChoice> CTwainClient::PassFileGate(const std::string& path, NamedPathUse use, bool dialogIsConsent) {
    const bool showsDialog = GetIfShowFileDialog();
    if (!PassGate(SiteAccessKind::LocalFile, showsDialog && dialogIsConsent)) return std::nullopt;
    // In the dialog the path is only where the user starts.
    if (!showsDialog && !AdmitNamedPath(path, use)) return std::nullopt;
    return FileChoice(path, showsDialog ? FileDialog::Always : FileDialog::Never);
}

// An empty path gets the operation's own answer, and touches nothing.
bool CTwainClient::AdmitNamedPath(std::string_view path, NamedPathUse use) {
    if (path.empty()) return true;
    const bool namesFile = use == NamedPathUse::File || use == NamedPathUse::RemovedFile;
    if (!IsAbsolutePath(path)) return Fail(namesFile ? ErrorCode::CannotFindFile : ErrorCode::CannotFindPath);
    if (!namesFile) return true;
    const std::string canonical = GetCanonicalPath(path);
    ErrorCode refusal = CheckReadPath(canonical);
    // Those that read the file themselves judge the very handle that they read through.
    if (refusal == ErrorCode::Success) refusal = CheckExistingFileAsOpened(canonical, FileUse::Read);
    return refusal == ErrorCode::Success ||
           RefusePath(refusal, use == NamedPathUse::File ? FileUse::Read : FileUse::Remove);
}

bool CTwainClient::AdmitNamedPaths(std::span<const std::string> paths, NamedPathUse use) {
    return std::ranges::all_of(paths, [&](const std::string& path) { return AdmitNamedPath(path, use); });
}

// The decisions kept here are those that the store gave since it last forgot any.
SiteDecision CTwainClient::GetDecision(SiteAccessKind kind) {
    const uint64_t removals = CAuthorizationStore::GetInstance().CountRemovals();
    const std::scoped_lock lock(m_peerLock);
    if (m_decisionsAfterRemovals != removals) {
        m_decisions.clear();
        m_decisionsAfterRemovals = removals;
    }
    return m_decisions[kind];
}

// The store lets one thread ask at a time and remembers the answer, so two queues raise one question.
SiteDecision CTwainClient::CheckAccessAuthorization(SiteAccessKind kind) {
    std::unique_lock lock(m_peerLock);
    if (m_peer.sessionName.empty()) m_peer.sessionName = NewSessionName();
    const SSiteRequest request{m_peer.user, m_peer.origin, m_peer.sessionName, kind, m_peer.language};
    lock.unlock();

    CAuthorizationStore& store = CAuthorizationStore::GetInstance();
    const uint64_t removals = store.CountRemovals();
    const SiteDecision decision =
        store.CheckAuthorization(request, std::bind_front(&CTwainClient::AuthenticateInWorker, this));

    // A decision that was forgotten while it was asked for serves this request only.
    lock.lock();
    if (m_decisionsAfterRemovals == removals) m_decisions[kind] = decision;
    return decision;
}

void CTwainClient::AddFileToWhiteList(std::string_view path) {
    const std::scoped_lock lock(m_peerLock);
    m_whiteList.insert(WithForwardSlashes(path));
}

bool CTwainClient::FileIsInWhiteList(std::string_view path) const {
    const std::string normal = WithForwardSlashes(path);
    LogDebug("CTwainClient::FileIsInWhiteList: [%s][%s].", std::string(path).c_str(), normal.c_str());
    const std::scoped_lock lock(m_peerLock);
    return m_whiteList.contains(normal);
}
