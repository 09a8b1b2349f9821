/*
 * Turns the JSON texts for rendering and for writing a document into records. Each Parse starts
 * from a record that holds the defaults and overwrites a field only with a value that passes its
 * test or has been clamped, so an odd value costs its own setting and not the whole call.
 */
#include "pdf/settings.h"

#include <algorithm>
#include <cmath>

#include "foundation/json_members.h"
#include "foundation/number_range.h"
#include "foundation/string_utils.h"

namespace pdf {
namespace {

constexpr int kBestQuality = 100;

// The command protocol gives tenths as a number, REST the version's text, which must be a number as a whole.
std::optional<int> ReadVersion(const Json::Value& settings) {
    const std::string text = JsonText(settings, "version");
    const std::optional<double> number =
        text.empty() ? std::optional(JsonNumber(settings, "version")) : ParseDecimalText<double>(text);
    if (!number) return std::nullopt;
    // Versions lie below 10 and tenths at 10 or above, so one test tells them apart: 1.7 and 17
    // both give 17, and 2 gives 20. A result such as 18 is refused, and the caller keeps its
    // default.
    const double tenths = std::round(*number < 10 ? *number * 10 : *number);
    const bool exists = (tenths >= 10 && tenths <= 17) || tenths == 20;
    return exists ? std::optional(static_cast<int>(tenths)) : std::nullopt;
}

std::optional<Encryption> ReadEncryption(const Json::Value& settings) {
    const Json::Value& options = settings["encryptOptions"];
    if (!JsonFlag(options, "enabled")) {
        // Without enabled options, a plain password serves as both user and owner password; an
        // empty one means no encryption.
        const std::string password = JsonText(settings, "password");
        return password.empty() ? std::nullopt : std::optional(Encryption{password, password});
    }
    Encryption encryption = {JsonText(options, "userPassword"), JsonText(options, "ownerPassword")};
    // An empty owner password would open the document to everyone.
    if (encryption.ownerPassword.empty()) encryption.ownerPassword = encryption.userPassword;
    if (const Json::Value& flags = options["userPermissionFlags"]; flags.isInt64()) {
        // Keeps the low 32 bits, so flags written as a signed number work: -4 becomes 0xFFFFFFFC.
        encryption.permissions = static_cast<uint32_t>(flags.asInt64());
    }
    return encryption;
}

}  // namespace

RenderOptions RenderOptions::Parse(std::string_view json) {
    const Json::Value root = ParseJsonObject(json);
    RenderOptions options;
    if (const double resolution = JsonNumber(root, "resolution"); resolution > 0) options.resolution = resolution;
    // Rounding down comes first, so 0.7 becomes 0 and, like a negative width, means no limit.
    options.maxWidth = std::max(std::floor(JsonNumber(root, "maxWidth")), 0.0);
    options.maxHeight = std::max(std::floor(JsonNumber(root, "maxHeight")), 0.0);
    options.grayscale = JsonFlag(root, "renderGrayscale");
    options.annotations = JsonFlag(root, "renderAnnotations");
    if (const std::chrono::milliseconds limit(JsonInt(root, "timeLimitMs")); limit.count() > 0) {
        // A caller can only shorten the limit: 5000 gives 5 seconds, 120000 stays at 60.
        options.timeLimit = std::min(options.timeLimit, limit);
    }
    return options;
}

DocumentSettings DocumentSettings::Parse(std::string_view json) {
    const Json::Value root = ParseJsonObject(json);
    DocumentSettings settings;
    // Fills `info` in the table's order, so info[i] belongs to kInfoFields[i].
    std::ranges::transform(kInfoFields, settings.info.begin(),
                           [&](const InfoField& field) { return JsonText(root, field.jsonKey); });
    settings.versionTenths = ReadVersion(root).value_or(settings.versionTenths);
    settings.compression = JsonInt(root, "compression");
    // 0 or 101 leaves the default of 80.
    if (const int quality = JsonInt(root, "quality"); quality > 0 && quality <= kBestQuality)
        settings.quality = quality;
    const std::string pdfAVersion = ToLowerCopy(JsonText(root, "pdfaVersion"));
    if (pdfAVersion == "pdf/a-1b") settings.pdfAPart = 1;
    if (pdfAVersion == "pdf/a-2b") settings.pdfAPart = 2;
    settings.encryption = ReadEncryption(root);
    return settings;
}

}  // namespace pdf
