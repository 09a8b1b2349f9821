#include "foundation/text_encoding.h"

#include <utf8.h>

#include <bit>
#include <cstdint>
#include <iterator>

#include "foundation/win32.h"

namespace {

constexpr char32_t kFirstSupplementary = 0x10000;
constexpr char32_t kLastCodePoint = 0x10FFFF;
constexpr int kMaxSequenceLength = 4;

// Takes one sequence from the front of the text, without asking whether a shorter one would have done.
std::optional<char32_t> TakeCodePoint(std::string_view& utf8) {
    const auto lead = static_cast<uint8_t>(utf8.front());
    const int leadingOnes = std::countl_one(lead);
    const size_t length = leadingOnes == 0 ? 1 : leadingOnes;
    if (leadingOnes == 1 || leadingOnes > kMaxSequenceLength || length > utf8.size()) return std::nullopt;

    char32_t codePoint = lead & (0x7F >> leadingOnes);
    for (const uint8_t continuation : utf8.substr(1, length - 1)) {
        if (std::countl_one(continuation) != 1) return std::nullopt;
        codePoint = codePoint << 6 | (continuation & 0x3F);
    }
    utf8.remove_prefix(length);

    const bool surrogate = codePoint >= HIGH_SURROGATE_START && codePoint <= LOW_SURROGATE_END;
    if (surrogate || codePoint > kLastCodePoint) return std::nullopt;
    return codePoint;
}

void AppendUtf16(std::wstring& text, char32_t codePoint) {
    if (codePoint < kFirstSupplementary) {
        text += static_cast<wchar_t>(codePoint);
        return;
    }
    const char32_t offset = codePoint - kFirstSupplementary;
    text += static_cast<wchar_t>(HIGH_SURROGATE_START + (offset >> 10));
    text += static_cast<wchar_t>(LOW_SURROGATE_START + (offset & 0x3FF));
}

}  // namespace

std::optional<std::wstring> Utf8ToUtf16Strict(std::string_view utf8) {
    if (!utf8::is_valid(utf8.begin(), utf8.end())) return std::nullopt;
    std::wstring text;
    text.reserve(utf8.size());
    utf8::unchecked::utf8to16(utf8.begin(), utf8.end(), std::back_inserter(text));
    return text;
}

std::wstring Utf8ToUtf16Lenient(std::string_view utf8) {
    std::wstring text;
    while (!utf8.empty()) {
        const auto codePoint = TakeCodePoint(utf8);
        if (!codePoint) return {};
        AppendUtf16(text, *codePoint);
    }
    return text.substr(0, text.find(L'\0'));
}

std::wstring Utf8ToWString(std::string_view utf8) {
    auto text = Utf8ToUtf16Strict(utf8);
    return text ? std::move(*text) : Utf8ToUtf16Lenient(utf8);
}

std::string WStringToUtf8(std::wstring_view text) {
    std::string utf8;
    utf8.reserve(text.size());
    try {
        utf8::utf16to8(text.begin(), text.end(), std::back_inserter(utf8));
    } catch (const utf8::exception&) {
        // What came before the unpaired surrogate is the result.
    }
    return utf8;
}

std::string AnsiToUtf8String(std::string_view ansi) {
    const int length = static_cast<int>(ansi.size());
    std::wstring wide(ansi.size(), L'\0');  // no code page makes more units than it takes bytes
    wide.resize(::MultiByteToWideChar(CP_ACP, 0, ansi.data(), length, wide.data(), length));
    return WStringToUtf8(wide);
}

std::string Utf8ToAnsiString(std::string_view utf8) {
    const std::wstring wide = Utf8ToWString(utf8);
    if (wide.empty()) return std::string(utf8);

    const auto convert = [&](char* out, size_t capacity) {
        return ::WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), out,
                                     static_cast<int>(capacity), nullptr, nullptr);
    };
    std::string ansi(convert(nullptr, 0), '\0');
    convert(ansi.data(), ansi.size());
    return ansi;
}
