/*
 * Reads and writes JSON through JsonCpp. Parsing borrows a configured reader from a shared pool
 * and adds a check for text behind a NUL; ParseJsonString wraps it and turns exceptions into an
 * empty result. Compact output is put together here by recursion over the value, with the
 * library's help for single texts and numbers, while indented output comes from the library
 * altogether.
 */
#include "foundation/json.h"

#include <json/reader.h>
#include <json/writer.h>

#include <algorithm>
#include <memory>

#include "foundation/immortal.h"
#include "foundation/log.h"
#include "foundation/object_pool.h"
#include "foundation/secrets.h"

namespace {

// The caller owns the reader. With strictRoot a bare number or string is refused as the root, and
// with failIfExtra so is anything after the root, such as the second pair of braces in {}{}.
Json::CharReader* NewStrictReader() {
    Json::CharReaderBuilder builder;
    builder["collectComments"] = false;
    builder["allowSingleQuotes"] = false;
    builder["strictRoot"] = true;
    builder["failIfExtra"] = true;
    return builder.newCharReader();
}

// The constructor makes all settings, so the function-local statics below are complete once they
// exist, and threads share them for reading only.
struct WriterBuilder : Json::StreamWriterBuilder {
    explicit WriterBuilder(const char* indentation) {
        settings_["indentation"] = indentation;
        settings_["commentStyle"] = "None";
        settings_["enableYAMLCompatibility"] = false;
        settings_["dropNullPlaceholders"] = false;
    }
};

std::string WriteWithLibrary(const Json::Value& value, JsonLayout layout) {
    static Immortal<WriterBuilder> compact("");
    static Immortal<WriterBuilder> indented("  ");
    return Json::writeString(layout == JsonLayout::Compact ? *compact : *indented, value);
}

// The view points into the value and must not outlive it. It keeps NUL characters inside the text.
// For a value that is no string both pointers stay null, which gives an empty view.
std::string_view TextOf(const Json::Value& value) {
    const char* begin = nullptr;
    const char* end = nullptr;
    value.getString(&begin, &end);
    return {begin, end};
}

void AppendQuoted(std::string& text, std::string_view content) {
    // Bytes from 0x80 up fail this test whether char is signed or not, so non-ASCII text goes to
    // the library along with control characters.
    const auto isPlain = [](char c) { return c >= ' ' && c <= '~' && c != '"' && c != '\\'; };
    if (std::ranges::all_of(content, isPlain)) {
        text.append(1, '"').append(content).append(1, '"');
    } else {
        text += WriteWithLibrary(Json::Value(content.begin(), content.end()), JsonLayout::Compact);
    }
}

// What the library would write. Its writer is costly to set up and copies a long text several times, so it is left
// only what needs its judgement: escapes and real numbers.
void AppendCompact(std::string& text, const Json::Value& value) {
    switch (value.type()) {
    case Json::nullValue: text += "null"; break;
    case Json::realValue: text += WriteWithLibrary(value, JsonLayout::Compact); break;
    case Json::stringValue: AppendQuoted(text, TextOf(value)); break;
    case Json::arrayValue:
        text += '[';
        for (Json::ArrayIndex i = 0; i < value.size(); ++i) {  // iterating would pass over items that were never set
            if (i > 0) text += ',';
            // An item that was never set reads as null: with only item 2 set, to 5, the result is
            // [null,null,5].
            AppendCompact(text, value[i]);
        }
        text += ']';
        break;
    case Json::objectValue:
        text += '{';
        for (auto member = value.begin(); member != value.end(); ++member) {
            if (member != value.begin()) text += ',';
            AppendQuoted(text, member.name());
            text += ':';
            AppendCompact(text, *member);
        }
        text += '}';
        break;
    // Integers and Booleans, whose asString() is already their JSON form.
    default: text += value.asString(); break;
    }
}

}  // namespace

std::optional<Json::Value> ParseJsonStrict(std::string_view text, std::string* errors) {
    // Setting a reader up takes longer than reading a command.
    static Immortal<ObjectPool<std::unique_ptr<Json::CharReader>, NewStrictReader>> readers;
    const auto reader = readers->Borrow();
    Json::Value root;
    std::string messages;
    if (reader.get()->parse(text.data(), text.data() + text.size(), &root, &messages)) {
        // The reader takes a NUL for the end of the text, and would let anything pass behind it.
        const size_t nul = text.find('\0', root.getOffsetLimit());
        // Only further NULs may follow: {} with two NULs passes, but {} with a NUL and an x fails,
        // since the x is found at offset 3.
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
    if (layout != JsonLayout::Compact) return WriteWithLibrary(value, layout);
    std::string text;
    AppendCompact(text, value);
    return text;
}

void SetJsonStringArray(Json::Value& object, const char* key, std::span<const std::string> items) {
    // The assignment discards what the key held before, and leaves [] rather than null when there
    // are no items.
    Json::Value& array = object[key] = Json::Value(Json::arrayValue);
    for (const std::string& item : items) {
        array.append(item);
    }
}
