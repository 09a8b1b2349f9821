#include "foundation/base64.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr size_t kGroupBytes = 3;
constexpr size_t kGroupChars = 4;

// The two characters for each value of 12 bits.
constexpr auto kCharPairs = [] {
    std::array<std::array<char, 2>, 4096> pairs{};
    for (size_t bits = 0; bits < pairs.size(); ++bits) {
        pairs[bits] = {kAlphabet[bits >> 6], kAlphabet[bits & 63]};
    }
    return pairs;
}();

// What a character stands for, besides the values 0 to 63. Where the last two end up in a group, their low 6 bits
// count.
constexpr uint8_t kSkipped = 0xFD;
constexpr uint8_t kForeign = 0xFE;
constexpr uint8_t kPadding = 0xFF;

constexpr auto kCharValues = [] {
    std::array<uint8_t, 256> values{};
    for (size_t c = 0; c < values.size(); ++c) {
        const char ascii = static_cast<char>(c & 0x7F);
        const size_t value = kAlphabet.find(ascii);
        values[c] = value != std::string_view::npos ? static_cast<uint8_t>(value) : ascii == '=' ? kPadding : kForeign;
        if ((c >= '\a' && c <= '\r') || c == ' ') values[c] = kSkipped;
    }
    return values;
}();

// For each place in a group: a character's bits where they belong among the group's 24, or kIrregular.
constexpr uint32_t kIrregular = 1 << 24;
constexpr auto kPlacedValues = [] {
    std::array<std::array<uint32_t, 256>, kGroupChars> placed{};
    for (size_t place = 0; place < kGroupChars; ++place) {
        for (size_t c = 0; c < kCharValues.size(); ++c) {
            placed[place][c] = kCharValues[c] < kAlphabet.size() ? kCharValues[c] << (18 - 6 * place) : kIrregular;
        }
    }
    return placed;
}();

void EncodeGroup(const uint8_t* in, char* out) {
    const uint32_t bits = in[0] << 16 | in[1] << 8 | in[2];
    std::memcpy(out, &kCharPairs[bits >> 12], 2);
    std::memcpy(out + 2, &kCharPairs[bits & 0xFFF], 2);
}

// Two groups from one load, which reaches two bytes beyond them.
void EncodeTwoGroups(const uint8_t* in, char* out) {
    uint64_t bits;
    std::memcpy(&bits, in, sizeof bits);
    bits = __builtin_bswap64(bits);
    std::memcpy(out, &kCharPairs[bits >> 52], 2);
    std::memcpy(out + 2, &kCharPairs[bits >> 40 & 0xFFF], 2);
    std::memcpy(out + 4, &kCharPairs[bits >> 28 & 0xFFF], 2);
    std::memcpy(out + 6, &kCharPairs[bits >> 16 & 0xFFF], 2);
}

void StoreGroup(uint32_t bits, uint8_t* out) {
    out[0] = static_cast<uint8_t>(bits >> 16);
    out[1] = static_cast<uint8_t>(bits >> 8);
    out[2] = static_cast<uint8_t>(bits);
}

// Decodes groups for as long as they hold nothing but the alphabet, and gives their number.
size_t DecodeRegularGroups(ByteView text, uint8_t* out) {
    const uint8_t* in = text.data();
    const size_t groups = text.size() / kGroupChars;
    for (size_t group = 0; group < groups; ++group, in += kGroupChars, out += kGroupBytes) {
        const uint32_t bits =
            kPlacedValues[0][in[0]] | kPlacedValues[1][in[1]] | kPlacedValues[2][in[2]] | kPlacedValues[3][in[3]];
        if (bits & kIrregular) return group;
        StoreGroup(bits, out);
    }
    return groups;
}

struct IrregularGroup {
    size_t charsTaken = 0;
    size_t bytesMade = 0;
    size_t paddingChars = 0;
};

// Decodes one group that holds white space, padding or foreign characters, or that the end of the text cuts short.
IrregularGroup DecodeIrregularGroup(ByteView text, uint8_t* out) {
    IrregularGroup group;
    std::array<uint8_t, kGroupChars> values{};
    size_t count = 0;
    while (count < kGroupChars && group.charsTaken < text.size()) {
        const uint8_t c = text[group.charsTaken++];
        if (c == '=') ++group.paddingChars;
        if (kCharValues[c] != kSkipped) values[count++] = kCharValues[c];
    }
    if (count == 0) return group;

    uint32_t bits = 0;
    for (size_t place = 0; place < kGroupChars; ++place) {
        const bool pads = values[place] == kPadding && (place >= 2 || count < kGroupChars);
        bits = bits << 6 | (pads ? 0 : values[place] & 63);
    }
    StoreGroup(bits, out);
    group.bytesMade = count - 1;
    return group;
}

std::string_view UpToNul(std::string_view text) {
    return text.substr(0, text.find('\0'));
}

}  // namespace

void CBase64::Encode(ByteView bytes, std::span<char> text) {
    const uint8_t* in = bytes.data();
    const uint8_t* const end = in + bytes.size();
    char* out = text.data();
    for (; end - in >= std::ptrdiff_t{sizeof(uint64_t)}; in += 2 * kGroupBytes, out += 2 * kGroupChars) {
        EncodeTwoGroups(in, out);
    }
    while (in != end) {
        uint8_t group[kGroupBytes] = {};
        const size_t count = std::min<size_t>(end - in, kGroupBytes);
        std::copy_n(in, count, group);
        EncodeGroup(group, out);
        std::fill(out + count + 1, out + kGroupChars, '=');
        in += count;
        out += kGroupChars;
    }
}

size_t CBase64::Decode(std::string_view text, MutableByteView bytes) {
    ByteView rest = AsBytes(text);
    size_t length = 0;
    size_t paddingChars = 0;
    while (!rest.empty()) {
        const size_t regular = DecodeRegularGroups(rest, bytes.data() + length);
        rest = rest.subspan(regular * kGroupChars);
        length += regular * kGroupBytes;

        const IrregularGroup irregular = DecodeIrregularGroup(rest, bytes.data() + length);
        rest = rest.subspan(irregular.charsTaken);
        length += irregular.bytesMade;
        paddingChars += irregular.paddingChars;
    }
    return length - std::min(length, paddingChars);
}

std::string Base64Encode(ByteView bytes) {
    std::string text(CBase64::EncodedSize(bytes.size()), '\0');
    CBase64::Encode(bytes, text);
    return text;
}

std::string Base64EncodeString(std::string_view bytes) {
    return Base64Encode(AsBytes(bytes));
}

std::string Base64UrlEncode(ByteView bytes) {
    std::string text = Base64Encode(bytes);
    std::ranges::replace(text, '+', '-');
    std::ranges::replace(text, '/', '_');
    text.resize(text.find_last_not_of('=') + 1);
    return text;
}

std::string Base64DecodeToString(std::string_view text) {
    std::string bytes(CBase64::MaxDecodedSize(text.size()), '\0');
    bytes.resize(CBase64::Decode(UpToNul(text), AsMutableBytes(bytes)));
    return bytes;
}

GlobalBlock Base64DecodeToBlock(std::string_view text) {
    GlobalBlock bytes = GlobalBlock::Allocate(CBase64::MaxDecodedSize(text.size()));
    if (bytes) bytes.Resize(CBase64::Decode(UpToNul(text), bytes));
    return bytes;
}
