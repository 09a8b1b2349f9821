// The one strict JSON reader and the one writer, for any thread.
#pragma once

#include <json/value.h>

#include <optional>
#include <span>
#include <string>
#include <string_view>

// The text must be exactly one object or array. `errors` receives the reader's messages on failure. Nesting beyond the
// reader's limit throws Json::Exception.
std::optional<Json::Value> ParseJsonStrict(std::string_view text, std::string* errors = nullptr);

enum class JsonErrors { Quiet, Log };
// ParseJsonStrict for everyday use: it never throws, and an empty text fails quietly.
std::optional<Json::Value> ParseJsonString(std::string_view text, JsonErrors errors = JsonErrors::Log);

enum class JsonLayout { Compact, Indented };
// Members come in byte order of their names; there is no line feed at the end.
std::string SerializeJson(const Json::Value& value, JsonLayout layout = JsonLayout::Compact);

void SetJsonStringArray(Json::Value& object, const char* key, std::span<const std::string> items);
