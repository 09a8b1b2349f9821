/*
 * Turns the name given for file transfers into a template, the template into the name for one
 * page, and checks a path claimed for that page against it. The extension list ties these steps
 * together: a format without extensions yields neither template nor name. A refusal is returned as
 * nullopt, and no error is recorded here.
 */
#include "twain/xfer_file_name.h"

#include <algorithm>

#include "foundation/number_range.h"
#include "foundation/paths.h"
#include "foundation/string_utils.h"
#include "service/write_rule.h"

namespace {

constexpr size_t kNotFound = std::string_view::npos;

bool HasExtensionOf(std::string_view name, TW_UINT16 format) {
    return std::ranges::any_of(FileFormatExtensions(format), [name](std::string_view extension) {
        return EndsWith(name, extension, Case::Insensitive);
    });
}

std::string_view TakeRun(std::string_view& text, std::string_view characters) {
    const std::string_view run = text.substr(0, text.find_first_not_of(characters));
    text.remove_prefix(run.size());
    return run;
}

// A width or precision, which may be left out.
bool TakeWidth(std::string_view& text) {
    const std::string_view digits = TakeRun(text, "0123456789");
    if (digits.empty()) return true;
    const std::optional<int64_t> width = ParseDecimalText<int64_t>(digits);
    // Bounds the text that a short pattern can ask for; a precision has the same limit.
    return width && *width <= static_cast<int64_t>(kMaxXferFileName);
}

// Takes what follows a '%' off the text, if that is the conversion of an integer to a name of a possible length.
bool TakeIntegerConversion(std::string_view& text) {
    TakeRun(text, "-+ #0");
    if (!TakeWidth(text)) return false;
    if (text.starts_with('.')) {
        text.remove_prefix(1);
        if (!TakeWidth(text)) return false;
    }
    // A '*' would fetch a second argument, %s would take the number for a pointer, and %lld would
    // read more than the 32 bits passed: all of them end here.
    if (text.empty() || std::string_view("diuxXo").find(text.front()) == kNotFound) return false;
    text.remove_prefix(1);
    return true;
}

// The pattern comes from a web page: it reaches printf only when it asks for one integer at most.
bool IsSafePattern(std::string_view pattern) {
    int conversions = 0;
    for (size_t percent = pattern.find('%'); percent != kNotFound; percent = pattern.find('%')) {
        pattern.remove_prefix(percent + 1);
        if (pattern.starts_with('%')) {
            // Takes the second sign of %% too, which would otherwise be read as the start of a
            // conversion.
            pattern.remove_prefix(1);
        } else if (++conversions > 1 || !TakeIntegerConversion(pattern)) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::vector<std::string_view> FileFormatExtensions(TW_UINT16 format) {
    switch (format) {
    case TWFF_TIFF:
    case TWFF_TIFFMULTI: return {".tif", ".tiff"};
    case TWFF_PICT: return {".pict", ".pic", ".pct"};
    case TWFF_BMP: return {".bmp", ".dib"};
    case TWFF_XBM: return {".xmp"};
    case TWFF_JFIF:
    case TWFF_SPIFF:
    case TWFF_EXIF: return {".jpg", ".jpeg", ".jpe", ".jfif"};
    case TWFF_FPX: return {".fpx"};
    case TWFF_PNG: return {".png"};
    case TWFF_PDF:
    case TWFF_PDFA:
    case TWFF_PDFA2: return {".pdf"};
    case TWFF_JP2: return {".jp2"};
    case TWFF_JPX: return {".jpx"};
    case TWFF_DEJAVU: return {".djvu"};
    default: return {};
    }
}

std::optional<std::string> MakeXferFileTemplate(std::string_view name, TW_UINT16 format) {
    const std::vector<std::string_view> extensions = FileFormatExtensions(format);
    if (extensions.empty() || name.size() >= kMaxXferFileName || name.find('\0') != kNotFound) return std::nullopt;

    std::string result(name);
    if (!HasExtensionOf(name, format)) result += extensions.front();
    if (result.size() > kMaxXferFileName) return std::nullopt;
    return result;
}

std::optional<std::string> ExpandXferFileName(std::string_view nameTemplate, TW_UINT16 format, uint32_t page) {
    std::string name(nameTemplate);
    const size_t open = name.find('<');
    const size_t close = name.find('>');
    if (open != kNotFound && close != kNotFound) {
        // For page 7, page<>.tif becomes page%d.tif and then page7.tif, while page<%03d>.tif gives
        // page007.tif. Without both marks the name stays as it is, percent signs included.
        if (close == open + 1) {
            name[open] = '%';
            name[close] = 'd';
        } else {
            std::erase_if(name, [](char c) { return c == '<' || c == '>'; });
        }
        if (!IsSafePattern(name)) return std::nullopt;
        name = FormatString(name.c_str(), page);
    }
    // Judged on the finished name, since a padded number can make it longer than its template.
    if (name.size() > kMaxXferFileName || !HasExtensionOf(name, format)) return std::nullopt;
    return name;
}

std::optional<std::string> AdmitXferFileClaim(const TW_SETUPFILEXFER& setup, std::string_view claim, uint32_t page) {
    // No file was claimed: the empty string returned here is distinct from the nullopt of a
    // refusal.
    if (claim.empty()) return std::string();
    const std::optional<std::string> named = ExpandXferFileName(FixedText(setup.FileName), setup.Format, page);
    if (!named) return std::nullopt;
    std::string canonical = GetCanonicalPath(*named);
    // Only the template's path is made canonical here, so a claim spelled otherwise is refused,
    // letter case aside. With p<>.bmp and page 2, a claim that ends in p3.bmp fails. The caller
    // gets the path built here, not the claim.
    if (CheckWritePath(canonical) != ErrorCode::Success || !StringEquals(canonical, claim, Case::Insensitive)) {
        return std::nullopt;
    }
    return canonical;
}
