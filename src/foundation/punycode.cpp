#include "foundation/punycode.h"

#include <utf8.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <set>
#include <vector>

#include "foundation/string_utils.h"
#include "foundation/text_encoding.h"

namespace {

// The parameters of RFC 3492, section 5.
constexpr uint32_t kBase = 36;
constexpr uint32_t kMinThreshold = 1;
constexpr uint32_t kMaxThreshold = 26;
constexpr uint32_t kSkew = 38;
constexpr uint32_t kDamp = 700;
constexpr uint32_t kInitialBias = 72;
constexpr uint32_t kFirstNonBasic = 128;
constexpr char kDigits[] = "abcdefghijklmnopqrstuvwxyz0123456789";

constexpr size_t kMaxCodePoints = 512;  // which also keeps every delta within 32 bits
constexpr size_t kMaxEncodedLength = 259;

std::optional<std::vector<uint32_t>> ToCodePoints(std::wstring_view label) {
    std::string utf8;
    try {
        utf8::utf16to8(label.begin(), label.end(), std::back_inserter(utf8));
    } catch (const utf8::exception&) {
        return std::nullopt;
    }
    std::vector<uint32_t> codePoints;
    utf8::unchecked::utf8to32(utf8.begin(), utf8.end(), std::back_inserter(codePoints));
    return codePoints;
}

uint32_t AdaptBias(uint32_t delta, uint32_t pointCount, bool first) {
    delta /= first ? kDamp : 2;
    delta += delta / pointCount;
    uint32_t bias = 0;
    for (; delta > (kBase - kMinThreshold) * kMaxThreshold / 2; bias += kBase) {
        delta /= kBase - kMinThreshold;
    }
    return bias + (kBase - kMinThreshold + 1) * delta / (delta + kSkew);
}

void AppendVariableLengthNumber(std::string& output, uint32_t value, uint32_t bias) {
    for (uint32_t position = kBase;; position += kBase) {
        const uint32_t threshold = position <= bias ? kMinThreshold : std::min(position - bias, kMaxThreshold);
        if (value < threshold) break;
        output += kDigits[threshold + (value - threshold) % (kBase - threshold)];
        value = (value - threshold) / (kBase - threshold);
    }
    output += kDigits[value];
}

}  // namespace

std::optional<std::string> PunycodeEncode(std::wstring_view label) {
    const auto codePoints = ToCodePoints(label);
    if (!codePoints || codePoints->size() > kMaxCodePoints) return std::nullopt;

    std::string output;
    std::set<uint32_t> nonBasic;
    for (const uint32_t codePoint : *codePoints) {
        if (codePoint < kFirstNonBasic) {
            output += static_cast<char>(codePoint);
        } else {
            nonBasic.insert(codePoint);
        }
    }
    const auto basicCount = static_cast<uint32_t>(output.size());
    if (basicCount > 0 && !nonBasic.empty()) output += '-';

    uint32_t handled = basicCount;
    uint32_t reached = kFirstNonBasic;
    uint32_t delta = 0;
    uint32_t bias = kInitialBias;
    for (const uint32_t next : nonBasic) {
        delta += (next - reached) * (handled + 1);
        for (const uint32_t codePoint : *codePoints) {
            if (codePoint < next) ++delta;
            if (codePoint != next) continue;
            AppendVariableLengthNumber(output, delta, bias);
            bias = AdaptBias(delta, handled + 1, handled == basicCount);
            delta = 0;
            ++handled;
        }
        ++delta;
        reached = next + 1;
    }
    return output;
}

std::optional<std::string> HostNameToPunycode(std::string_view host) {
    std::vector<std::string> labels = SplitString(host, '.');
    for (std::string& label : labels) {
        const std::wstring wide = Utf8ToWString(label);
        const auto encoded = PunycodeEncode(wide);
        if (wide.empty() || !encoded || encoded->size() > kMaxEncodedLength) return std::nullopt;
        const bool basic = std::ranges::all_of(wide, [](wchar_t unit) { return unit < kFirstNonBasic; });
        label = basic ? *encoded : "xn--" + *encoded;
    }
    return JoinStrings(labels, ".");
}
