/*
 * Keeps a process-wide set of folder names in use, which each claim enters when constructed and
 * leaves when destroyed, both under one mutex.
 */
#include "dispatch/cache_folder_claim.h"

#include <mutex>
#include <set>

#include "foundation/immortal.h"
#include "foundation/string_utils.h"
#include "service/environment.h"

namespace {

struct Claims {
    std::mutex lock;
    std::set<std::string> lowerCaseNames;
};

Claims& GetClaims() {
    static Immortal<Claims> claims;
    return *claims;
}

}  // namespace

CacheFolderClaim::CacheFolderClaim(const std::string& clientId) : m_name(clientId) {
    const std::scoped_lock lock(GetClaims().lock);
    // Names are compared in lower case but kept as given: while "Ab" is held, "ab" becomes "ab_2",
    // and a further "AB" becomes "AB_3".
    for (int number = 2; !GetClaims().lowerCaseNames.insert(ToLowerCopy(m_name)).second; ++number) {
        m_name = clientId + '_' + std::to_string(number);
    }
}

CacheFolderClaim::~CacheFolderClaim() {
    const std::scoped_lock lock(GetClaims().lock);
    GetClaims().lowerCaseNames.erase(ToLowerCopy(m_name));
}

std::string CacheFolderClaim::Path() const {
    return GetCacheFolder() + m_name + '\\';
}
