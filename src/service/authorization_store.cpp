#include "service/authorization_store.h"

#include <mutex>
#include <utility>

#include "foundation/atomic_file.h"
#include "foundation/files.h"
#include "foundation/immortal.h"
#include "foundation/log.h"
#include "foundation/mem_buffer.h"
#include "foundation/string_utils.h"
#include "service/environment.h"
#include "service/request_checks.h"

// The file, with u32 numbers and length-prefixed texts:
//
//     user count, then for each user:   name, site count, then for each site:   site, three decisions

namespace {

constexpr SiteAccessKind kKindsInFileOrder[] = {SiteAccessKind::LocalFile, SiteAccessKind::Scanner,
                                                SiteAccessKind::Camera};

// Holds only the kinds that have been decided.
using Decisions = std::map<SiteAccessKind, SiteDecision>;

bool IsOnce(SiteDecision decision) {
    return decision == SiteDecision::AllowOnce || decision == SiteDecision::BlockOnce;
}

bool IsLasting(SiteDecision decision) {
    return decision != SiteDecision::None && !IsOnce(decision);
}

std::optional<Decisions> ReadDecisions(CMemBuffer& file) {
    Decisions decisions;
    for (const SiteAccessKind kind : kKindsInFileOrder) {
        SiteDecision decision{};
        if (!file.ReadValue(decision)) return std::nullopt;
        if (IsLasting(decision)) decisions[kind] = decision;
    }
    return decisions;
}

void WriteDecisions(CMemBuffer& file, const Decisions& decisions) {
    for (const SiteAccessKind kind : kKindsInFileOrder) {
        file.WriteValue(decisions.contains(kind) ? decisions.at(kind) : SiteDecision::None);
    }
}

// False at the end of the data; the sites that were complete stay.
bool ReadSites(CMemBuffer& file, std::map<std::string, Decisions>& sites) {
    uint32_t count = 0;
    if (!file.ReadValue(count)) return false;
    for (uint32_t i = 0; i < count; ++i) {
        const auto site = ReadSizedString(file);
        const auto decisions = site ? ReadDecisions(file) : std::nullopt;
        if (!decisions) return false;
        sites[*site] = *decisions;
    }
    std::erase_if(sites, [](const auto& site) { return site.second.empty(); });
    return true;
}

}  // namespace

CAuthorizationStore& CAuthorizationStore::GetInstance() {
    // A process that initialises its environment anew starts without the "once" answers, as a new process would.
    static Immortal<std::mutex> mutex;
    static Immortal<std::map<std::string, CAuthorizationStore>> storeOfRun;
    const std::lock_guard lock(*mutex);
    return storeOfRun->try_emplace(GetInstanceId(), GetAuthorizationStorePath()).first->second;
}

CAuthorizationStore::CAuthorizationStore(std::string filePath) : m_filePath(std::move(filePath)) {}

SiteDecision CAuthorizationStore::CheckAuthorization(const SSiteRequest& request, const AskSiteDecision& ask) {
    const WriteLock lock(m_lock);
    const std::string site = GetOriginHost(request.origin);

    const Decisions lasting = Load()[request.user][site];
    if (lasting.contains(request.kind)) return lasting.at(request.kind);
    const OnceKey onceKey{request.user, site, request.session, request.kind};
    if (m_onceDecisions.contains(onceKey)) return m_onceDecisions.at(onceKey);

    const bool hasNoSite = StringEquals(site, "null", Case::Insensitive);
    const SiteDecision decision = ask(hasNoSite ? "" : site, request.kind, request.language);
    if (IsOnce(decision)) m_onceDecisions[onceKey] = decision;
    if (IsLasting(decision)) {
        Users users = Load();  // anew, for the user may have taken long
        users[request.user][site][request.kind] = decision;
        Save(users);
    }
    return decision;
}

void CAuthorizationStore::RemoveAll() {
    const WriteLock lock(m_lock);
    m_onceDecisions.clear();
    DeleteFileUtf8(m_filePath);
    ++m_removals;
}

void CAuthorizationStore::RemoveSite(const std::string& user, std::string_view origin) {
    const WriteLock lock(m_lock);
    const std::string site = GetOriginHost(origin);
    std::erase_if(m_onceDecisions,
                  [&](const auto& once) { return std::get<0>(once.first) == user && std::get<1>(once.first) == site; });
    ++m_removals;

    Users users = Load();
    const auto sites = users.find(user);
    if (sites == users.end() || sites->second.erase(site) == 0) return;
    if (sites->second.empty()) users.erase(sites);
    Save(users);
}

std::string CAuthorizationStore::GetOriginHost(std::string_view origin) {
    return NormalizeWebOrigin(origin).value_or(std::string(origin));
}

CAuthorizationStore::Users CAuthorizationStore::Load() const {
    CMemBuffer file(ReadFileToGlobal(m_filePath));
    Users users;
    uint32_t count = 0;
    file.ReadValue(count);
    for (uint32_t i = 0; i < count; ++i) {
        const auto user = ReadSizedString(file);
        if (!user) break;
        Sites& sites = users[*user];
        sites.clear();
        if (!ReadSites(file, sites)) break;
    }
    return users;
}

void CAuthorizationStore::Save(const Users& users) const {
    CMemBuffer file;
    file.WriteValue(static_cast<uint32_t>(users.size()));
    for (const auto& [user, sites] : users) {
        WriteSizedString(file, user);
        file.WriteValue(static_cast<uint32_t>(sites.size()));
        for (const auto& [site, decisions] : sites) {
            WriteSizedString(file, site);
            WriteDecisions(file, decisions);
        }
    }
    if (ReplaceFileAtomically(m_filePath, file.GetContent()) != ErrorCode::Success) {
        Log(LogLevel::Error, "Failed to open file %s.", m_filePath.c_str());
    }
}
