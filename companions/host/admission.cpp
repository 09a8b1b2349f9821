#include "host/admission.h"

#include <algorithm>

#include "foundation/string_utils.h"

namespace {

// Any other name that resolves to this machine belongs to a site that has rebound its DNS entry.
bool IsLoopbackHost(std::string_view host) {
    if (const size_t colon = host.rfind(':'); colon != host.npos && IsAllDigits(host.substr(colon + 1))) {
        host = host.substr(0, colon);
    }
    return host == "127.0.0.1" || host == "[::1]" || StringEquals(host, "localhost", Case::Insensitive);
}

std::string_view OriginOfUrl(std::string_view url) {
    constexpr std::string_view kSchemeEnd = "://";
    const size_t scheme = url.find(kSchemeEnd);
    return scheme == url.npos ? url : url.substr(0, url.find_first_of("/?#", scheme + kSchemeEnd.size()));
}

// Browsers send no Origin for <img> and the like. A page can withhold its Referer as well, but not Sec-Fetch-Site.
std::string PageOrigin(const SRequest& request) {
    if (const auto origin = request.Header("Origin"); !origin.empty()) return ToLowerCopy(origin);
    if (const auto referer = request.Header("Referer"); !referer.empty()) return ToLowerCopy(OriginOfUrl(referer));

    const auto site = request.Header("Sec-Fetch-Site");
    if (site.empty() || site == "none") return {};
    return site == "same-origin" ? request.ServerOrigin() : "null";
}

}  // namespace

std::optional<std::string> Admit(const SRequest& request, std::span<const std::string> allowedOrigins) {
    if (!IsLoopbackHost(request.Header("Host"))) return std::nullopt;

    std::string origin = PageOrigin(request);
    const auto isOrigin = [&](const std::string& allowed) { return StringEquals(allowed, origin, Case::Insensitive); };
    if (origin.empty() || origin == request.ServerOrigin() || std::ranges::any_of(allowedOrigins, isOrigin)) {
        return origin;
    }
    return std::nullopt;
}
