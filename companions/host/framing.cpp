#include "host/framing.h"

#include <algorithm>

namespace {

constexpr unsigned kBadRequest = 400;
constexpr unsigned kNotImplemented = 501;

bool IsBase64Digit(char c) {
    return IsAsciiLetter(c) || IsAsciiDigit(c) || c == '+' || c == '/';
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
    const auto hosts = std::ranges::count_if(
        request.headers, [](const auto& header) { return StringEquals(header.first, "Host", Case::Insensitive); });
    if (hosts > 1) return kBadRequest;
    return TransferCodingFault(request);
}

bool IsWebSocketKey(std::string_view key) {
    constexpr size_t kDigits = 22;  // 16 bytes, and then two of padding
    return key.size() == kDigits + 2 && key.substr(kDigits) == "==" &&
           std::ranges::all_of(key.substr(0, kDigits), IsBase64Digit);
}
