/*
 * Ties image types to their labels, filename patterns and extensions through one constant table,
 * and answers questions about paths and dialogs from it. A lookup goes either by type, to a row or
 * null, or by extension, to the first row that lists it. The open filter and its index are worked
 * out separately and must agree on the order of entries. The filter parser and the DIB header test
 * stand apart from the table.
 */
#include "imageio/file_formats.h"

#include <algorithm>
#include <array>

#include "foundation/error_code.h"
#include "foundation/paths.h"
#include "foundation/string_utils.h"
#include "imaging/dib.h"

namespace {

using enum ImageFileType;

// Unused places in the extensions array are empty views. HasExtension therefore turns an empty
// extension away first; otherwise a path without one would match the spare places of BMP.
struct FileFormat {
    ImageFileType type;
    std::string_view label;
    std::string_view pattern;
    std::array<std::string_view, 4> extensions;  // the first is the default
    bool isWritten;

    bool HasExtension(std::string_view extension) const {
        return !extension.empty() && std::ranges::any_of(extensions, [extension](std::string_view own) {
            return StringEquals(own, extension, Case::Insensitive);
        });
    }
};

// A pattern changed here must also be changed in the literals of BuildOpenFilter, which repeat
// several of them.
constexpr FileFormat kFormats[] = {
    {Bmp, "BMP", "*.bmp", {".bmp", ".dib"}, true},
    {Jpeg, "JPEG", "*.jpg;*.jpeg;*.jpe;*.jfif", {".jpg", ".jpe", ".jpeg", ".jfif"}, true},
    {Tiff, "TIFF", "*.tif;*.tiff", {".tif", ".tiff"}, true},
    {Png, "PNG", "*.png", {".png"}, true},
    {Pdf, "PDF", "*.pdf", {".pdf"}, true},
    {Gif, "GIF", "*.gif", {".gif"}, false},
    {Jpeg2000, "JP2", "*.jp2;*.j2k;*.j2c", {".jp2", ".j2k", ".j2c"}, false},
    {Text, "TXT", "*.txt", {".txt"}, true},
};

// Those that have an entry of their own in the open dialog, in its order. The entry for all of them comes first.
constexpr ImageFileType kOpenFilterTypes[] = {Bmp, Jpeg, Tiff, Png, Pdf};

// The pointer leads into the constant table, so it stays valid. It is null for a type without a
// row, such as Rgba.
const FileFormat* FindFormat(ImageFileType type) {
    const auto found = std::ranges::find(kFormats, type, &FileFormat::type);
    return found == std::end(kFormats) ? nullptr : found;
}

FileFilter FilterShowingPattern(std::string_view label, std::string_view pattern) {
    return {std::string(label) + " (" + std::string(pattern) + ")", std::string(pattern)};
}

}  // namespace

std::optional<ImageFileType> ImageTypeOfExtension(std::string_view path) {
    const std::string_view extension = GetFileExtension(path);
    for (const FileFormat& format : kFormats) {
        if (format.type != Text && format.HasExtension(extension)) return format.type;
    }
    return std::nullopt;
}

std::string WithBackslashes(std::string path) {
    std::ranges::replace(path, '/', '\\');
    return path;
}

// Every row has a first extension that starts with a dot, so substr(1) cannot throw. For Jpeg the
// result is "jpg".
std::string_view DefaultExtension(ImageFileType type) {
    const FileFormat* format = FindFormat(type);
    return format ? format->extensions.front().substr(1) : std::string_view();
}

ExtensionPolicy ParseExtensionPolicy(std::string_view text) {
    return text == "allowNumeric" ? ExtensionPolicy::AllowNumeric : ExtensionPolicy::Enforce;
}

std::string WithExtensionOf(ImageFileType type, std::string path, ExtensionPolicy policy) {
    const FileFormat* format = FindFormat(type);
    if (!format || !format->isWritten) return path;

    const std::string_view extension = GetFileExtension(path);
    // The size test keeps substr(1) from throwing when the path has no extension.
    const bool isNumeric = extension.size() > 1 && IsAllDigits(extension.substr(1));
    if (policy == ExtensionPolicy::AllowNumeric && isNumeric) return path;

    const bool isAllOfPath = extension.size() == path.size();  // ".png" alone is a name
    // The extension is a view into the path, so it must not be used once the path has grown. An
    // empty path also counts as all extension, and becomes ".png" for a PNG.
    if (isAllOfPath || !format->HasExtension(extension)) path += format->extensions.front();
    return path;
}

std::vector<FileFilter> BuildSaveFilter(ImageFileType type, ExtensionPolicy policy) {
    const FileFormat* format = FindFormat(type);
    if (!format) return {};
    // The pattern has to let names such as "scan.001" show, which the format's own pattern would
    // hide.
    if (policy == ExtensionPolicy::AllowNumeric) return {{std::string(format->label), "*"}};
    return {FilterShowingPattern(format->label, format->pattern)};
}

std::vector<FileFilter> BuildOpenFilter() {
    std::vector<FileFilter> filters = {FilterShowingPattern(
        "Supported files", "*.bmp;*.jpg;*.jpeg;*.jpe;*.jfif;*.tif;*.tiff;*.png;*.pdf;*.jp2;*.j2k;*.j2c")};
    for (const ImageFileType type : kOpenFilterTypes) {
        // Needs no null check as long as each type in kOpenFilterTypes has a row in kFormats.
        const FileFormat* format = FindFormat(type);
        filters.push_back(FilterShowingPattern(format->label, format->pattern));
    }
    filters.push_back(FilterShowingPattern("JP2", "*.jp2; *.j2k; *.j2c"));
    filters.push_back(FilterShowingPattern("All files", "*.*"));
    return filters;
}

// Png stands at offset 3 in kOpenFilterTypes, so it gets 1 + 1 + 3 = 5: after the supported files,
// BMP, JPEG and TIFF. A type outside that list selects the first entry.
uint32_t OpenFilterIndex(ImageFileType type) {
    constexpr uint32_t kSupportedFiles = 1;
    const auto found = std::ranges::find(kOpenFilterTypes, type);
    if (found == std::end(kOpenFilterTypes)) return kSupportedFiles;
    return kSupportedFiles + 1 + static_cast<uint32_t>(found - kOpenFilterTypes);
}

std::vector<FileFilter> ParseFileFilter(std::string_view text) {
    const std::vector<std::string> pieces = SplitString(text, '|');
    std::vector<FileFilter> filters;
    // Adding to i, rather than subtracting from the size, avoids wrapping round when there are no
    // pieces. "A|*.a|B" has three pieces and gives one filter.
    for (size_t i = 0; i + 1 < pieces.size(); i += 2) {
        filters.push_back({std::string(TrimBlanks(pieces[i])), std::string(TrimBlanks(pieces[i + 1]))});
    }
    return filters;
}

bool IsValidDIBHeader(ByteView block) {
    constexpr int kMaxBitCount = 32;
    // At least one byte must follow the 40 of the header, so 41 is the least that passes. The
    // later test of biSize refuses the longer V4 and V5 headers.
    if (block.size() <= sizeof(BITMAPINFOHEADER)) return false;
    const BITMAPINFOHEADER header = *ValueAt<BITMAPINFOHEADER>(block);
    return header.biSize == sizeof header && header.biCompression == BI_RGB && header.biClrUsed <= kMaxPaletteSize &&
           header.biPlanes == 1 && header.biBitCount <= kMaxBitCount;
}
