// Binding a client to its socket and to its site.
#include "client/twain_client.h"
#include "foundation/log.h"
#include "foundation/string_utils.h"
#include "service/request_checks.h"
#include "service/settings.h"

namespace {

// The origin of a page that has no site. It binds nothing.
constexpr std::string_view kNullDomain = "null";

// A peer that cannot see this machine's screen is sent pictures of the driver's windows.
bool NeedsRemoteStatus(bool isLocal, std::string_view forwardedFrom) {
    // For a local peer the work mode matters only if the request came forwarded, so the setting is
    // not read for a direct local connection.
    return !isLocal || (!forwardedFrom.empty() && ReadWorkModeSetting() == WorkMode::SystemService);
}

}  // namespace

// Gives a copy made under the lock, so the caller can read the fields together without holding it.
// Later changes to the peer do not show in the copy.
CTwainClient::SPeer CTwainClient::GetPeer() const {
    const std::scoped_lock lock(m_peerLock);
    return m_peer;
}

void CTwainClient::SetClientSocket(SocketHandle socket, std::string_view forwardedFrom) {
    // Held throughout, so that no gate sees the new socket beside the rights of the old one.
    std::unique_lock lock(m_peerLock);
    // The first socket stays bound until ResetClientSocket sets it back to 0. A second call before
    // that changes nothing and starts no worker link.
    if (m_peer.socket != 0) return;

    m_peer.socket = socket;
    m_peer.process = GetProcessSessionID(socket);
    // The user is looked up by the session of the process found just above, so the process has to
    // come first.
    m_peer.user = GetSessionUserName(m_peer.process.sessionId);
    m_peer.isLocal = IsLocalPeer(forwardedFrom, socket);
    m_bSendRemoteStatus = NeedsRemoteStatus(m_peer.isLocal, forwardedFrom);
    m_links.SetClientProcess(m_peer.process);
    LogDebug("socket set, localAccess: %d, send remote status=%d", m_peer.isLocal, m_bSendRemoteStatus);
    // The worker link is started outside the lock, so other threads can read the peer meanwhile.
    lock.unlock();

    if (m_workerPolicy == WorkerPolicy::Eager) StartWorkerLink();
}

bool CTwainClient::ResetClientSocket(SocketHandle socket) {
    const std::scoped_lock lock(m_peerLock);
    LogDebug("socket closed, reset %d-%d", static_cast<int>(socket), static_cast<int>(m_peer.socket));
    // A late close of an earlier socket must not unbind the one in use now. On a match only the
    // socket is cleared: user, origin, domain and session name stay.
    if (socket != m_peer.socket) return false;
    m_peer.socket = 0;
    return true;
}

void CTwainClient::RevokeLocalAccess() {
    const std::scoped_lock lock(m_peerLock);
    // Binding a socket in SetClientSocket works this flag out afresh.
    m_peer.isLocal = false;
}

// Makes the same test as SetDomain, but records nothing.
bool CTwainClient::AdmitsOrigin(std::string_view origin) const {
    const std::string domain = NormalizeOrigin(origin);
    const std::scoped_lock lock(m_peerLock);
    return CheckAccessDomain(origin, domain);
}

bool CTwainClient::SetDomain(std::string_view origin) {
    std::string domain = NormalizeOrigin(origin);
    const std::scoped_lock lock(m_peerLock);
    // Test and assignment share one lock. Otherwise two different sites could both find the saved
    // domain empty and both be admitted.
    if (!CheckAccessDomain(origin, domain)) return false;
    m_peer.origin = origin;
    m_peer.domain = std::move(domain);
    return true;
}

// Needs the peer's lock.
bool CTwainClient::CheckAccessDomain(std::string_view origin, const std::string& domain) const {
    const std::string& saved = m_peer.domain;
    // A client that is unbound, or bound to "null", admits any site. After "null", the next origin
    // given to SetDomain therefore replaces it, and from then on other domains are refused unless
    // CORS is open to all.
    if (IsCorsAllEnabled() || saved.empty() || saved == kNullDomain) return true;
    if (StringEquals(domain, saved, Case::Insensitive)) return true;

    if (origin.empty()) {
        Log(LogLevel::Error, "Access domain is different. saved domain = [%s].", saved.c_str());
    } else {
        Log(LogLevel::Error, "Access domain is different. saved domain = [%s], current = [%s].", saved.c_str(),
            domain.c_str());
    }
    return false;
}

void CTwainClient::SetSessionId(std::string name) {
    const std::scoped_lock lock(m_peerLock);
    m_peer.sessionName = std::move(name);
}

void CTwainClient::SetLanguageForSecurity(uint32_t language) {
    ClearError();
    const std::scoped_lock lock(m_peerLock);
    m_peer.language = language;
}
