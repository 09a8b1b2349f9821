#include "foundation/web_origin.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <tuple>
#include <vector>

#include "foundation/punycode.h"
#include "foundation/string_utils.h"

namespace {

constexpr std::string_view kSchemeEnd = "://";

// Where a page may come from, with the port that its origin leaves out.
struct WebScheme {
    std::string_view name;
    uint32_t defaultPort;
};
constexpr WebScheme kWebSchemes[] = {{"http", 80}, {"https", 443}};

// Empty fields too, unlike SplitString.
std::vector<std::string_view> Fields(std::string_view text, char delimiter) {
    std::vector<std::string_view> fields;
    for (size_t start = 0;;) {
        const size_t end = std::min(text.find(delimiter, start), text.size());
        fields.push_back(text.substr(start, end - start));
        if (end == text.size()) return fields;
        start = end + 1;
    }
}

std::optional<uint64_t> ParseNumber(std::string_view text, int base) {
    uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    return error == std::errc() && end == text.data() + text.size() ? std::optional(value) : std::nullopt;
}

// A part of an IPv4 address as URLs write it: decimal, octal after a 0, hexadecimal after 0x.
std::optional<uint64_t> ParseIpv4Part(std::string_view part) {
    if (part.empty()) return std::nullopt;
    if (part.size() >= 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X')) {
        return part.size() == 2 ? 0 : ParseNumber(part.substr(2), 16);
    }
    if (part.size() >= 2 && part[0] == '0') return ParseNumber(part.substr(1), 8);
    return ParseNumber(part, 10);
}

// A host whose last label is a number is an IPv4 address to a browser, in any of the forms that URLs allow
// ("127.1", "0x7f.0.0.1"); it sends the dotted decimal one.
std::optional<std::string> CanonicalIpv4(std::string_view host) {
    std::vector<std::string_view> parts = Fields(host, '.');
    if (parts.size() > 1 && parts.back().empty()) parts.pop_back();
    if (parts.size() > 4) return std::nullopt;
    uint64_t address = 0;
    for (size_t index = 0; index < parts.size(); ++index) {
        const std::optional<uint64_t> part = ParseIpv4Part(parts[index]);
        const bool isLast = index + 1 == parts.size();
        if (!part || *part >= (isLast ? uint64_t{1} << 8 * (5 - parts.size()) : 256)) return std::nullopt;
        address += isLast ? *part : *part << 8 * (3 - index);
    }
    return FormatString("%u.%u.%u.%u", static_cast<unsigned>(address >> 24), static_cast<unsigned>(address >> 16 & 255),
                        static_cast<unsigned>(address >> 8 & 255), static_cast<unsigned>(address & 255));
}

bool EndsInNumber(std::string_view host) {
    if (host.ends_with('.')) host.remove_suffix(1);
    const std::string_view last = host.substr(host.rfind('.') + 1);
    return !last.empty() && (IsAllDigits(last) || ParseIpv4Part(last));
}

// The four decimal numbers that may end an IPv6 address, without leading zeros.
std::optional<uint32_t> ParseDottedQuad(std::string_view text) {
    const std::vector<std::string_view> parts = Fields(text, '.');
    if (parts.size() != 4) return std::nullopt;
    uint32_t address = 0;
    for (const std::string_view part : parts) {
        const std::optional<uint64_t> number = ParseNumber(part, 10);
        if (!number || *number > 255 || (part.size() > 1 && part[0] == '0')) return std::nullopt;
        address = address << 8 | static_cast<uint32_t>(*number);
    }
    return address;
}

// The groups on one side of "::".
bool ParseIpv6Groups(std::string_view text, bool mayEndInQuad, std::vector<uint16_t>& groups) {
    if (text.empty()) return true;
    const std::vector<std::string_view> parts = Fields(text, ':');
    for (size_t index = 0; index < parts.size(); ++index) {
        const std::string_view part = parts[index];
        if (part.find('.') != part.npos) {
            const std::optional<uint32_t> quad = ParseDottedQuad(part);
            if (!quad || !mayEndInQuad || index + 1 != parts.size()) return false;
            groups.insert(groups.end(), {static_cast<uint16_t>(*quad >> 16), static_cast<uint16_t>(*quad & 0xffff)});
            continue;
        }
        const std::optional<uint64_t> group = part.size() <= 4 ? ParseNumber(part, 16) : std::nullopt;
        if (!group) return false;
        groups.push_back(static_cast<uint16_t>(*group));
    }
    return true;
}

// An IPv6 address in brackets, in the one form that browsers write: lower-case groups without leading zeros, and the
// first of the longest runs of two or more zero groups as "::".
std::optional<std::string> CanonicalIpv6(std::string_view host) {
    constexpr size_t kGroups = 8;
    if (host.size() < 3 || !host.starts_with('[') || !host.ends_with(']')) return std::nullopt;
    const std::string_view address = host.substr(1, host.size() - 2);
    const size_t gap = address.find("::");
    const std::string_view after = gap == address.npos ? "" : address.substr(gap + 2);
    std::vector<uint16_t> head, tail;
    if ((gap != address.npos && after.find("::") != after.npos) ||
        !ParseIpv6Groups(address.substr(0, gap), gap == address.npos, head) || !ParseIpv6Groups(after, true, tail)) {
        return std::nullopt;
    }
    if (gap == address.npos ? head.size() != kGroups : head.size() + tail.size() >= kGroups) return std::nullopt;
    std::array<uint16_t, kGroups> groups{};
    std::ranges::copy(head, groups.begin());
    std::ranges::copy(tail, groups.end() - static_cast<std::ptrdiff_t>(tail.size()));

    size_t runStart = kGroups, runLength = 1;
    for (size_t start = 0, end = 0; start < kGroups; start = end + 1) {
        for (end = start; end < kGroups && groups[end] == 0;)
            ++end;
        if (end - start > runLength) std::tie(runStart, runLength) = std::pair(start, end - start);
    }
    std::string text = "[";
    for (size_t index = 0; index < kGroups; ++index) {
        if (index == runStart) {
            text += index == 0 ? "::" : ":";
            index += runLength - 1;
            continue;
        }
        text += FormatString("%x", groups[index]);
        if (index + 1 != kGroups) text += ':';
    }
    return text + ']';
}

// A name, or an address of either version, in lower case. Browsers send a name in its ASCII form.
std::optional<std::string> CanonicalHost(std::string_view host) {
    if (host.starts_with('[')) return CanonicalIpv6(host);
    const bool isName = !host.empty() && std::ranges::all_of(host, [](char c) {
        return IsAsciiLetter(c) || IsAsciiDigit(c) || c == '-' || c == '.' || c == '_' || c == '~';
    });
    if (!isName) return std::nullopt;
    return EndsInNumber(host) ? CanonicalIpv4(host) : ToLowerCopy(host);
}

}  // namespace

std::optional<std::string> CanonicalOrigin(std::string_view text) {
    if (text.ends_with('/')) text.remove_suffix(1);
    const size_t schemeEnd = text.find(kSchemeEnd);
    if (schemeEnd == text.npos) return std::nullopt;
    const std::string scheme = ToLowerCopy(text.substr(0, schemeEnd));
    const auto* known = std::ranges::find(kWebSchemes, scheme, &WebScheme::name);
    if (known == std::end(kWebSchemes)) return std::nullopt;

    std::string_view authority = text.substr(schemeEnd + kSchemeEnd.size());
    std::optional<uint64_t> port;
    if (const size_t colon = authority.rfind(':'); colon != authority.npos && !authority.ends_with(']')) {
        const std::string_view digits = authority.substr(colon + 1);
        port = IsAllDigits(digits) && digits.size() <= 20 ? ParseNumber(digits, 10) : std::nullopt;
        if (!port || *port == 0 || *port > 65535) return std::nullopt;
        authority = authority.substr(0, colon);
    }
    const std::optional<std::string> host = CanonicalHost(authority);
    if (!host) return std::nullopt;
    std::string origin = scheme + std::string(kSchemeEnd) + *host;
    if (port && *port != known->defaultPort) origin += ':' + std::to_string(*port);
    return origin;
}

std::optional<std::string> WebOriginOfUrl(std::string_view url) {
    const size_t schemeEnd = url.find(kSchemeEnd);
    if (schemeEnd == url.npos) return std::nullopt;
    const size_t authorityStart = schemeEnd + kSchemeEnd.size();
    std::string_view authority = url.substr(authorityStart, url.find_first_of("/?#", authorityStart) - authorityStart);
    authority.remove_prefix(authority.rfind('@') + 1);  // a user and password are no part of the origin

    const size_t portStart = authority.starts_with('[') ? authority.find(']') + 1 : authority.rfind(':');
    const std::string_view host = authority.substr(0, portStart);
    // Browsers send a name in its ASCII form, and keep a dot that ends it.
    const bool isAscii = std::ranges::all_of(host, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    const std::optional<std::string> asciiHost = isAscii ? std::string(host) : HostNameToPunycode(host);
    if (!asciiHost) return std::nullopt;
    const std::string_view port = portStart < authority.size() ? authority.substr(portStart) : std::string_view();
    return CanonicalOrigin(std::string(url.substr(0, authorityStart)) + *asciiHost + std::string(port));
}
