/*
 * Names the format of a file by comparing its first bytes with known signatures, and PDF's, in any
 * case, last.
 */
#include "addons/image_format.h"

#include "foundation/string_utils.h"

using namespace std::literals;

ImageFileType DetectImageFormat(ByteView bytes) {
    // The signature that starts with zero bytes needs its sv suffix: as a plain literal it would
    // end at the first zero, and an empty prefix matches everything.
    constexpr std::pair<std::string_view, ImageFileType> kSignatures[] = {
        {"BM", ImageFileType::Bmp},
        {"II*", ImageFileType::Tiff},
        {"II+", ImageFileType::Tiff},
        {"\xFF\xD8", ImageFileType::Jpeg},
        {"\x89PNG\r\n\x1A\n", ImageFileType::Png},
        {"\xFF\x4F\xFF\x51", ImageFileType::Jpeg2000},
        {"\0\0\0\x0CjP  \r\n\x87\n"sv, ImageFileType::Jpeg2000},
    };
    const std::string_view head = AsText(bytes);
    for (const auto& [signature, format] : kSignatures) {
        if (head.starts_with(signature)) return format;
    }
    // Big-endian TIFF has its mark in the fourth byte, as in 4D 4D 00 2A.
    if (head.size() > 3 && head.starts_with("MM") && (head[3] == '*' || head[3] == '+')) return ImageFileType::Tiff;
    return StartsWith(head, "%PDF", Case::Insensitive) ? ImageFileType::Pdf : ImageFileType::Unknown;
}
