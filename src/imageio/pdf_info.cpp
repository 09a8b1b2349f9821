#include "imageio/pdf_info.h"

#include <limits>

#include "foundation/json.h"
#include "foundation/number_range.h"
#include "foundation/string_utils.h"

namespace {

constexpr int kDefaultVersion = 15;

struct InfoText {
    const char* key;
    std::string SPdfInfo::*text;
};

// In the order in which they are written.
constexpr InfoText kInfoTexts[] = {
    {"author", &SPdfInfo::author},
    {"creator", &SPdfInfo::creator},
    {"creationDate", &SPdfInfo::creationDate},
    {"keyWords", &SPdfInfo::keyWords},
    {"modifiedDate", &SPdfInfo::modifiedDate},
    {"producer", &SPdfInfo::producer},
    {"subject", &SPdfInfo::subject},
    {"title", &SPdfInfo::title},
    {"version", &SPdfInfo::version},
};

// "1.4" gives 14. A text that is no number as a whole ("1.4junk") gives the default.
int VersionNumber(std::string_view text) {
    const double tenths = ParseDecimalText<double>(text).value_or(0) * 10;
    const bool usable = tenths >= 1 && tenths <= std::numeric_limits<int>::max();
    return usable ? static_cast<int>(tenths) : kDefaultVersion;
}

}  // namespace

// Written by hand, because the JSON library would sort the members.
std::string BuildPdfInfoJson(const SPdfInfo& info, uint32_t compression, std::optional<uint16_t> quality) {
    std::string json = "{";
    for (const auto& [key, text] : kInfoTexts) {
        if (text == &SPdfInfo::version) continue;
        json += FormatString("\"%s\":%s,", key, SerializeJson(info.*text).c_str());
        if (text == &SPdfInfo::author) json += FormatString("\"compression\":%d,", static_cast<int32_t>(compression));
    }
    json += FormatString("\"version\":%d", VersionNumber(info.version));
    if (quality) json += FormatString(",\"quality\": %d", *quality);
    return json + "}";
}

std::optional<SPdfInfo> ParsePdfInfoJson(std::string_view json) {
    const auto root = ParseJsonString(json, JsonErrors::Quiet);
    if (!root || !root->isObject() || root->empty()) return std::nullopt;

    SPdfInfo info;
    for (const auto& [key, text] : kInfoTexts) {
        const Json::Value& value = (*root)[key];
        info.*text = value.isObject() || value.isArray() ? "" : value.asString().substr(0, SPdfInfo::kMaxLength);
    }
    return info;
}
