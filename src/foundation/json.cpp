#include "foundation/json.h"

#include <json/reader.h>
#include <json/writer.h>

#include <memory>

#include "foundation/immortal.h"
#include "foundation/log.h"
#include "foundation/secrets.h"

namespace {

struct StrictReaderBuilder : Json::CharReaderBuilder {
    StrictReaderBuilder() {
        settings_["collectComments"] = false;
        settings_["allowSingleQuotes"] = false;
        settings_["strictRoot"] = true;
        settings_["failIfExtra"] = true;
    }
};

struct WriterBuilder : Json::StreamWriterBuilder {
    explicit WriterBuilder(const char* indentation) {
        settings_["indentation"] = indentation;
        settings_["commentStyle"] = "None";
        settings_["enableYAMLCompatibility"] = false;
        settings_["dropNullPlaceholders"] = false;
    }
};

}  // namespace

std::optional<Json::Value> ParseJsonStrict(std::string_view text, std::string* errors) {
    static Immortal<StrictReaderBuilder> builder;
    const std::unique_ptr<Json::CharReader> reader(builder->newCharReader());
    Json::Value root;
    std::string messages;
    if (reader->parse(text.data(), text.data() + text.size(), &root, &messages)) {
        // The reader takes a NUL for the end of the text, and would let anything pass behind it.
        const size_t nul = text.find('\0', root.getOffsetLimit());
        if (nul == std::string_view::npos || text.find_first_not_of('\0', nul) == std::string_view::npos) return root;
        messages = "Extra non-whitespace after JSON value.";
    }
    if (errors) *errors = std::move(messages);
    return std::nullopt;
}

std::optional<Json::Value> ParseJsonString(std::string_view text, JsonErrors errors) {
    if (text.empty()) return std::nullopt;
    try {
        std::string messages;
        auto root = ParseJsonStrict(text, &messages);
        if (!root && errors == JsonErrors::Log && IsLogEnabled(LogLevel::Debug)) {
            LogDebug("failed to parse json: %s\n%s", messages.c_str(), TextForLog(text).c_str());
        }
        return root;
    } catch (const std::exception& exception) {
        Log(LogLevel::Error, "ParseJsonString exception: %s", exception.what());
        return std::nullopt;
    }
}

std::string SerializeJson(const Json::Value& value, JsonLayout layout) {
    static Immortal<WriterBuilder> compact("");
    static Immortal<WriterBuilder> indented("  ");
    return Json::writeString(layout == JsonLayout::Compact ? *compact : *indented, value);
}

void SetJsonStringArray(Json::Value& object, const char* key, std::span<const std::string> items) {
    Json::Value& array = object[key] = Json::Value(Json::arrayValue);
    for (const std::string& item : items) {
        array.append(item);
    }
}
