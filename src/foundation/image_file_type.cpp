/*
 * Recognises files by comparing their first bytes with known signatures. GetImageTypeFromBytes
 * walks a table and then looks for a PDF, while GetMimeTypeFromData makes tests of its own. The
 * two can therefore disagree: a GIF has a type but no MIME type, and a BigTIFF is known only to
 * the second.
 */
#include "foundation/image_file_type.h"

#include "foundation/string_utils.h"

using namespace std::string_view_literals;

namespace {

constexpr auto kJpegSignature = "\xFF\xD8"sv;
constexpr auto kPngSignature = "\x89PNG\r\n\x1A\n"sv;
constexpr auto kPdfSignature = "%PDF"sv;
constexpr auto kBmpSignature = "BM"sv;
constexpr size_t kMinRecognizableSize = 4;

struct Signature {
    std::string_view start;
    ImageFileType type;
};

// No entry is the beginning of another, so their order does not matter.
constexpr Signature kSignatures[] = {
    {kJpegSignature, ImageFileType::Jpeg},
    {kPngSignature.substr(0, 4), ImageFileType::Png},
    {kBmpSignature, ImageFileType::Bmp},
    {"MM\0*"sv, ImageFileType::Tiff},
    {"II*\0"sv, ImageFileType::Tiff},
    {"GIF87a"sv, ImageFileType::Gif},
    {"GIF89a"sv, ImageFileType::Gif},
    {"\xFF\x4F\xFF\x51"sv, ImageFileType::Jpeg2000},  // a bare code stream
    {"\0\0\0\x0CjP  "sv, ImageFileType::Jpeg2000},
};

// Needs at least four characters, as it reads head[3]. The version is a 16-bit number in the
// file's byte order, so its low byte comes last after MM and first after II.
bool IsTiffOrBigTiff(std::string_view head) {
    const auto isVersion = [](char c) { return c == '*' || c == '+'; };
    return (head.starts_with("MM") && isVersion(head[3])) || (head.starts_with("II") && isVersion(head[2]));
}

}  // namespace

ImageFileType GetImageTypeFromBytes(ByteView data) {
    // This also keeps the size() - 1 below from wrapping on empty data.
    if (data.size() < kMinRecognizableSize) return ImageFileType::Undetected;
    const std::string_view head = AsText(data).substr(0, kFileSignatureSpan);
    for (const Signature& signature : kSignatures) {
        if (head.starts_with(signature.start)) return signature.type;
    }
    // A PDF may have a preamble; its signature then counts only when something follows it.
    const bool pdf = StartsWith(head, kPdfSignature, Case::Insensitive) ||
                     ContainsText(head.substr(0, head.size() - 1), kPdfSignature);
    return pdf ? ImageFileType::Pdf : ImageFileType::Undetected;
}

std::optional<std::string_view> GetMimeTypeFromData(ByteView data, PdfMimeType pdf) {
    const std::string_view head = AsText(data);
    if (head.size() > kJpegSignature.size() && head.starts_with(kJpegSignature)) return "image/jpeg";
    // Here the whole signature and at least one more byte are needed, whereas the table is content
    // with the first four.
    if (head.size() > kPngSignature.size() && head.starts_with(kPngSignature)) return "image/png";
    if (head.size() > kPdfSignature.size() && StartsWith(head, kPdfSignature, Case::Insensitive)) {
        return pdf == PdfMimeType::Pdf ? "application/pdf" : "application/octet-stream";
    }
    if (head.starts_with(kBmpSignature)) return "image/bmp";
    if (head.size() > kMinRecognizableSize && IsTiffOrBigTiff(head)) return "image/tiff";
    return std::nullopt;
}
