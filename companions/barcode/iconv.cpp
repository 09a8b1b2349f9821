// As much of iconv as ZBar's QR decoder uses, over Windows' code pages: whole texts, to UTF-8.
extern "C" {
#include <iconv.h>
}

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "foundation/number_range.h"
#include "foundation/string_utils.h"
#include "foundation/text_encoding.h"
#include "foundation/win32.h"

namespace {

constexpr intptr_t kNoConverter = -1;
constexpr size_t kNotConverted = SIZE_MAX;

// Big5 is left out: a QR code cannot name it, and ZBar would guess it for many a Latin text.
intptr_t CodePageOf(std::string_view encoding) {
    constexpr std::string_view kIsoPrefix = "ISO8859-";
    constexpr intptr_t kIsoCodePages = 28590;
    constexpr int64_t kIsoParts = 16;
    if (encoding.starts_with(kIsoPrefix)) {
        const std::optional<int64_t> part = ParseDecimalText<int64_t>(encoding.substr(kIsoPrefix.size()));
        return part && *part >= 1 && *part <= kIsoParts ? kIsoCodePages + *part : kNoConverter;
    }
    if (encoding == "UTF-8") return CP_UTF8;
    if (encoding == "SJIS") return 932;
    if (encoding == "CP437") return 437;
    return kNoConverter;
}

std::optional<std::string> ToUtf8(std::string_view text, UINT codePage) {
    // Most QR codes hold UTF-8 without saying so. Text in another encoding hardly ever passes for it.
    if (Utf8ToUtf16Strict(text)) return std::string(text);

    const int size = static_cast<int>(text.size());
    std::wstring wide(text.size(), L'\0');
    wide.resize(::MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, text.data(), size, wide.data(), size));
    if (wide.empty()) return std::nullopt;
    return WStringToUtf8(wide);
}

}  // namespace

iconv_t iconv_open(const char*, const char* from) {
    return reinterpret_cast<iconv_t>(CodePageOf(from));
}

size_t iconv(iconv_t converter, char** in, size_t* inLeft, char** out, size_t* outLeft) try {
    const auto utf8 = ToUtf8({*in, *inLeft}, static_cast<UINT>(reinterpret_cast<intptr_t>(converter)));
    if (!utf8 || utf8->size() > *outLeft) return kNotConverted;
    *in += std::exchange(*inLeft, 0);
    *out = std::ranges::copy(*utf8, *out).out;
    *outLeft -= utf8->size();
    return 0;
} catch (const std::bad_alloc&) {
    return kNotConverted;
}

int iconv_close(iconv_t) {
    return 0;
}
