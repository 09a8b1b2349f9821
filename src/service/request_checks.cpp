#include "service/request_checks.h"

#include <algorithm>
#include <vector>

#include "foundation/constants.h"
#include "foundation/digest.h"
#include "foundation/immortal.h"
#include "foundation/log.h"
#include "foundation/string_utils.h"
#include "foundation/system_utils.h"
#include "foundation/url.h"
#include "foundation/web_origin.h"
#include "service/settings.h"

namespace {

bool IsDirectLoopback(std::string_view peer, std::string_view forwardedFrom) {
    return peer == "127.0.0.1" && forwardedFrom.empty();
}

}  // namespace

bool IsLocalPeer(std::string_view forwardedFrom, SocketHandle socket) {
    const std::string peer = GetPeerAddress(socket);
    if (IsDirectLoopback(peer, forwardedFrom)) return true;  // spares the usual case the list of interfaces

    static Immortal<std::vector<std::string>> ownAddresses(GetLocalIPv4Addresses());
    return IsLocalAddress(peer, forwardedFrom, *ownAddresses);
}

bool IsLocalAddress(std::string_view peer, std::string_view forwardedFrom, std::span<const std::string> ownAddresses) {
    if (IsDirectLoopback(peer, forwardedFrom)) return true;
    const auto isOwn = [&](std::string_view address) {
        return std::ranges::find(ownAddresses, address) != ownAddresses.end();
    };

    LogDebug("ip with sock: %s", std::string(peer).c_str());
    if (!isOwn(peer)) return false;
    if (forwardedFrom.empty()) return true;

    LogDebug("ip from: %s", std::string(forwardedFrom).c_str());
    return isOwn(forwardedFrom);
}

bool CheckApiKey(std::string_view headerValue) {
    const std::optional<std::string> setting = ReadApiKeySetting();
    if (!setting) return false;
    if (TrimCharBothEnds(*setting, ' ').empty()) return true;

    bool accepted = false;
    for (const std::string& field : SplitString(*setting, ',')) {
        const std::string_view key = TrimCharBothEnds(field, ' ');
        accepted |= !key.empty() && ConstantTimeEquals(key, headerValue);
    }
    return accepted;
}

std::optional<std::string> NormalizeWebOrigin(std::string_view origin) {
    return WebOriginOfUrl(origin);
}

bool IsLoopbackOrigin(std::string_view origin) {
    constexpr std::string_view kSchemeEnd = "://";
    constexpr std::string_view kLoopbackHosts[] = {"127.0.0.1", "localhost", "[::1]"};

    const std::string lowerCase = ToLowerCopy(origin);
    std::string_view site = lowerCase;
    const size_t schemeEnd = site.find(kSchemeEnd);
    const std::string_view scheme = site.substr(0, schemeEnd);
    if (schemeEnd == std::string_view::npos || (scheme != "http" && scheme != "https")) return false;
    site.remove_prefix(schemeEnd + kSchemeEnd.size());

    return std::ranges::any_of(kLoopbackHosts, [&](std::string_view host) {
        if (!site.starts_with(host)) return false;
        const std::string_view port = site.substr(host.size());
        return port.empty() || (port.starts_with(':') && port.size() > 1 && IsAllDigits(port.substr(1)));
    });
}

std::string NormalizeOrigin(std::string_view origin) {
    const std::string lowerCase = ToLowerCopy(origin);
    if (lowerCase == "null") return std::string(origin);
    if (lowerCase == "file:") return {};
    return NormalizeWebOrigin(origin).value_or(lowerCase);
}

std::optional<std::string_view> MatchApiPrefix(std::string_view path) {
    for (const std::string_view prefix : ApiPathPrefixes) {
        if (path.starts_with(prefix)) return prefix;
    }
    return std::nullopt;
}

std::optional<SKvtUrl> ParseKvtUrl(std::string& url) {
    constexpr std::string_view kPrefix = "kvt://";
    constexpr std::string_view kWebPath = "/kvt/";

    url = UrlDecode(url);
    if (const size_t found = url.find("/kvt/kvt"); found != std::string::npos) {
        url.replace(0, found + kWebPath.size(), kPrefix);
    }
    if (!url.starts_with(kPrefix)) return std::nullopt;

    const size_t hostEnd = url.find('/', kPrefix.size());
    if (hostEnd == std::string::npos || hostEnd == kPrefix.size()) return std::nullopt;
    return SKvtUrl{kOwnModuleAlias, url.substr(kPrefix.size(), hostEnd - kPrefix.size())};
}
