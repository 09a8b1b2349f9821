#include "host/admission.h"

#include <algorithm>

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

bool IsSchemeChar(char c) {
    return IsAsciiLetter(c) || IsAsciiDigit(c) || c == '+' || c == '-' || c == '.';
}

// A name, or an address of either version. Browsers send a name in its ASCII form.
bool IsHost(std::string_view host) {
    if (host.starts_with('[')) {
        return host.size() > 2 && host.ends_with(']') &&
               std::ranges::all_of(host.substr(1, host.size() - 2), [](char c) {
                   return IsAsciiDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == ':' || c == '.';
               });
    }
    return !host.empty() && std::ranges::all_of(host, [](char c) {
        return IsAsciiLetter(c) || IsAsciiDigit(c) || c == '-' || c == '.' || c == '_' || c == '~';
    });
}

bool IsPort(std::string_view port) {
    return !port.empty() && port.size() <= 5 && IsAllDigits(port) && std::stoul(std::string(port)) - 1 < 65535;
}

}  // namespace

bool IsOrigin(std::string_view text) {
    constexpr std::string_view kSchemeEnd = "://";
    if (text.ends_with('/')) text.remove_suffix(1);
    const size_t schemeEnd = text.find(kSchemeEnd);
    if (schemeEnd == 0 || schemeEnd == text.npos || !IsAsciiLetter(text.front()) ||
        !std::ranges::all_of(text.substr(0, schemeEnd), IsSchemeChar)) {
        return false;
    }
    const std::string_view authority = text.substr(schemeEnd + kSchemeEnd.size());
    const size_t colon = authority.rfind(':');
    if (colon == authority.npos || authority.ends_with(']')) return IsHost(authority);
    return IsHost(authority.substr(0, colon)) && IsPort(authority.substr(colon + 1));
}

std::optional<std::string> Admit(const SRequest& request, std::span<const std::string> allowedOrigins) {
    if (!IsLoopbackHost(request.Header("Host"))) return std::nullopt;

    std::string origin = PageOrigin(request);
    const auto isOrigin = [&](const std::string& allowed) { return StringEquals(allowed, origin, Case::Insensitive); };
    if (origin.empty() || origin == request.ServerOrigin() || std::ranges::any_of(allowedOrigins, isOrigin)) {
        return origin;
    }
    return std::nullopt;
}
