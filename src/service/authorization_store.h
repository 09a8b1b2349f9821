// Remembers which sites the user has allowed or blocked.
//
// "Always" answers hold for a Windows user and a site; the store's file is their only copy. "Once" answers also need
// the same client session and live in memory. Operations run one at a time, also while the user is being asked, so
// that two requests of one page raise one question.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <tuple>

#include "foundation/read_write_lock.h"
#include "service/site_access.h"

struct SSiteRequest {
    std::string user;
    std::string origin;
    std::string session;
    SiteAccessKind kind = SiteAccessKind::Scanner;
    uint32_t language = 0;
};

// Asks the user and waits for the answer. `siteText` is empty for a page without a site.
using AskSiteDecision =
    std::function<SiteDecision(const std::string& siteText, SiteAccessKind kind, uint32_t language)>;

class CAuthorizationStore {
public:
    // The store of the service environment.
    static CAuthorizationStore& GetInstance();

    explicit CAuthorizationStore(std::string filePath);

    // The decision on record, else the user's answer, which is then recorded.
    SiteDecision CheckAuthorization(const SSiteRequest& request, const AskSiteDecision& ask);

    // Forgets every decision and deletes the file.
    void RemoveAll();
    // Forgets the decisions of one user for the site of one origin, "always" and "once".
    void RemoveSite(const std::string& user, std::string_view origin);
    // How many times decisions were forgotten. Whoever keeps a decision that it was given asks anew once this changes,
    // so that a forgotten decision holds for no page that is already open.
    uint64_t CountRemovals() const { return m_removals; }

    // The site under which an origin's decisions are kept.
    static std::string GetOriginHost(std::string_view origin);

private:
    using Decisions = std::map<SiteAccessKind, SiteDecision>;
    using Sites = std::map<std::string, Decisions>;
    using Users = std::map<std::string, Sites>;
    // A page chooses its session's name, so the name alone would let another site inherit the answer.
    using OnceKey = std::tuple<std::string /*user*/, std::string /*site*/, std::string /*session*/, SiteAccessKind>;

    Users Load() const;
    void Save(const Users& users) const;

    const std::string m_filePath;
    CReadWriteLock m_lock;
    std::map<OnceKey, SiteDecision> m_onceDecisions;
    std::atomic<uint64_t> m_removals = 0;
};
