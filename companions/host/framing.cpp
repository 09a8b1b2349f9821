#include "host/framing.h"

#include <algorithm>

namespace {

constexpr unsigned kBadRequest = 400;
constexpr unsigned kNotImplemented = 501;

// Where a request is to go, and the page that it comes from, by which it is admitted.
constexpr std::string_view kOnceOnly[] = {"Host", "Origin", "Referer", "Sec-Fetch-Site"};

bool IsBase64Digit(char c) {
    return IsAsciiLetter(c) || IsAsciiDigit(c) || c == '+' || c == '/';
}

size_t CountOf(const SRequest& request, std::string_view name) {
    return std::ranges::count_if(
        request.headers, [&](const auto& header) { return StringEquals(header.first, name, Case::Insensitive); });
}

bool IsWebSocketKey(std::string_view key) {
    constexpr size_t kDigits = 22;  // 16 bytes, and then two of padding
    // The last digit holds the last byte's low two bits, and four that must be zero.
    constexpr std::string_view kLastDigits = "AQgw";
    return key.size() == kDigits + 2 && key.substr(kDigits) == "==" &&
           std::ranges::all_of(key.substr(0, kDigits), IsBase64Digit) &&
           kLastDigits.find(key[kDigits - 1]) != kLastDigits.npos;
}

// The parser reads a body as chunked only when chunked is the last coding of the last such field, and frames it by
// its length, or not at all, otherwise. Chunked, once, is the only coding served here.
std::optional<unsigned> TransferCodingFault(const SRequest& request) {
    bool present = false;
    size_t chunked = 0;
    for (const auto& [name, value] : request.headers) {
        if (!StringEquals(name, "Transfer-Encoding", Case::Insensitive)) continue;
        present = true;
        for (const std::string& coding : SplitString(value, ',')) {
            const std::string_view trimmed = TrimBlanks(coding);
            if (trimmed.empty()) continue;
            if (!StringEquals(trimmed, "chunked", Case::Insensitive)) return kNotImplemented;
            ++chunked;
        }
    }
    if (present && chunked != 1) return kBadRequest;
    return std::nullopt;
}

}  // namespace

std::optional<unsigned> FramingFault(const SRequest& request) {
    if (std::ranges::any_of(kOnceOnly, [&](std::string_view name) { return CountOf(request, name) > 1; })) {
        return kBadRequest;
    }
    return TransferCodingFault(request);
}

// The handshake reads the first of each field, and takes any key that fits its buffer, an empty or blank one too.
bool IsSoundUpgrade(const SRequest& request) {
    return CountOf(request, "Sec-WebSocket-Key") == 1 && IsWebSocketKey(request.Header("Sec-WebSocket-Key")) &&
           CountOf(request, "Sec-WebSocket-Version") == 1;
}
