// Reading what a request asks of its content.
#include <cfloat>
#include <cmath>

#include "foundation/log.h"
#include "foundation/number_range.h"
#include "foundation/string_utils.h"
#include "rest/content.h"
#include "rest/request.h"

namespace {

constexpr uint32_t kMaxQuality = 100;
constexpr size_t kMaxPdfPasswordLength = 32;

// A member that is absent or empty leaves the value. False for one that is no number.
template <class T>
bool ReadNumber(const Json::Value& query, const char* name, T& value) {
    const std::string text = FirstText(query, name).value_or("");
    if (text.empty()) return true;
    std::optional<T> number;
    if constexpr (std::is_floating_point_v<T>) {
        number = JsonTextToDouble(text);
    } else {
        // Read as unsigned even where T is signed, so a number above INT32_MAX turns negative and
        // is left to the caller's check: 4294967295 becomes -1.
        number = ParseU32Text(text);
    }
    if (number) value = *number;
    return number.has_value();
}

bool IsValidSide(int32_t pixels) {
    return pixels > 0 || pixels == ContentRequest::kProportional;
}

// Angles are passed on as floats.
bool IsValid(const ContentRequest& request) {
    // An empty quality compares as less than 1 and is refused. NaN fails the comparisons for the
    // scale and the rotation; an infinite scale needs the separate isfinite test.
    return request.quality >= 1u && request.quality <= kMaxQuality && IsValidSide(request.width) &&
           IsValidSide(request.height) && request.scaleFactor > 0 && std::isfinite(request.scaleFactor) &&
           std::abs(request.rotation) <= FLT_MAX;
}

}  // namespace

std::optional<ContentType> ContentTypeToImageType(std::string_view mimeType) {
    static constexpr std::pair<std::string_view, ContentType> kTypes[] = {
        {"image/bmp", ContentType::Bmp},
        {"image/jpeg", ContentType::Jpeg},
        {"image/tiff", ContentType::Tiff},
        {"image/png", ContentType::Png},
        {kPdfPageType, ContentType::Pdf},
        {kDibPageType, ContentType::Dib},
        {"application/octet-stream", ContentType::Stored},
    };
    for (const auto& [name, type] : kTypes) {
        if (StringEquals(mimeType, name, Case::Insensitive)) return type;
    }
    return std::nullopt;
}

std::optional<ContentRequest> ReadImageQuery(const Json::Value& query, ContentType defaultType) {
    ContentRequest request;
    // Dereferencing the quality relies on its default of 80. Members that are absent keep the
    // defaults of ContentRequest, and the first unreadable number ends the reading.
    const bool numbers = ReadNumber(query, "quality", *request.quality) && ReadNumber(query, "width", request.width) &&
                         ReadNumber(query, "height", request.height) &&
                         ReadNumber(query, "scaleFactor", request.scaleFactor) &&
                         ReadNumber(query, "rotation", request.rotation);

    const auto mimeType = FirstText(query, "type");
    // The default stands in only for an absent type. One that is given but unknown leaves this
    // empty, and the query is refused.
    const auto type = mimeType ? ContentTypeToImageType(*mimeType) : defaultType;
    if (!numbers || !type || !IsValid(request)) {
        LogDebug("invalid type or quality or width or height or imageScaleFactor");
        return std::nullopt;
    }
    request.type = *type;
    return request;
}

// The result stays null until a first member is set, and ApplyEncoderSettings then leaves the
// client's PDF settings alone. An empty text is kept as a setting, unlike an absent one.
std::optional<Json::Value> ReadPdfSettings(const Json::Value& source) {
    Json::Value settings;
    for (const char* name : {"author", "creator", "keyWords", "producer", "subject", "title", "version", "creationDate",
                             "modifiedDate", "password"}) {
        if (const auto text = FirstText(source, name)) settings[name] = *text;
    }
    // The limit counts bytes, so a password in UTF-8 with characters beyond ASCII reaches it
    // before 32 characters.
    if (FirstText(settings, "password").value_or("").size() > kMaxPdfPasswordLength) {
        LogDebug("pwd is too long");
        return std::nullopt;
    }

    for (const char* name : {"compression", "pageType"}) {
        // ReadNumber also succeeds for an absent member, which would then be stored as 0. A member
        // that is present but empty does become 0.
        if (!source.isMember(name)) continue;
        int32_t number = 0;
        if (!ReadNumber(source, name, number) || number == -1) {
            LogDebug("invalid pdf relative info or compression type");
            return std::nullopt;
        }
        settings[name] = number;
    }
    return settings;
}

// An absent list and an empty one differ: the first selects no keys, which the builders take as
// all pages or the first, while the second is refused.
std::optional<PageSelection> ReadPagesQuery(const Json::Value& query) {
    const auto list = FirstText(query, "pages");
    if (!list) return PageSelection();
    if (!list->empty()) return ExpandPageKeys(SplitString(*list, ','));
    LogDebug("invalid pages input");
    return std::nullopt;
}

std::optional<PageSelection> ExpandPageKeys(std::span<const std::string> keys) {
    PageSelection selection;
    for (const std::string& key : keys) {
        const SNumberRange range = ExpandNumberRange(key);
        // The limit is on the sum over all keys and is checked before anything is added, so many
        // short ranges cannot exceed it together.
        if (range.items.empty() || selection.keys.size() + range.items.size() > kMaxNumberRangeLength) {
            LogDebug("invalid page range %s", key.c_str());
            return std::nullopt;
        }
        // A selection holds either uids or indices. The two flags have opposite senses, so
        // equality means a mix: after an index, byUid is false, and a uid gives isNumber false as
        // well. The first key has nothing to agree with.
        if (!selection.keys.empty() && selection.byUid == range.isNumber) {
            LogDebug("invalid page uids and indices");
            return std::nullopt;
        }
        selection.byUid = !range.isNumber;
        selection.keys.insert(selection.keys.end(), range.items.begin(), range.items.end());
    }
    return selection;
}

std::optional<ContentQuery> ReadContentQuery(const Json::Value& query) {
    auto content = ReadImageQuery(query);
    auto settings = ReadPdfSettings(query);
    auto pages = ReadPagesQuery(query);
    if (!content || !settings || !pages) return std::nullopt;
    // The quality stays outside these settings until ApplyEncoderSettings writes it in.
    content->pdfSettings = std::move(*settings);
    return ContentQuery{std::move(*content), std::move(*pages)};
}
