// Reading JSON whose members are all optional. Nothing here throws: a member of the wrong kind counts as absent, and so
// does every member of a value that is no object.
#pragma once

#include <json/value.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/json.h"

// An empty object for a text that is anything else.
inline Json::Value ParseJsonObject(std::string_view text) {
    std::optional<Json::Value> root = ParseJsonString(text, JsonErrors::Quiet);
    return root && root->isObject() ? std::move(*root) : Json::Value(Json::objectValue);
}

inline const Json::Value& JsonMember(const Json::Value& object, const char* key) {
    return object.isObject() ? object[key] : Json::Value::nullSingleton();
}

// An array, or null, which has no items either.
inline const Json::Value& JsonList(const Json::Value& object, const char* key) {
    const Json::Value& list = JsonMember(object, key);
    return list.isArray() ? list : Json::Value::nullSingleton();
}

inline std::string JsonText(const Json::Value& object, const char* key) {
    const Json::Value& member = JsonMember(object, key);
    return member.isString() ? member.asString() : std::string();
}

inline bool JsonFlag(const Json::Value& object, const char* key, bool fallback = false) {
    const Json::Value& member = JsonMember(object, key);
    return member.isBool() ? member.asBool() : fallback;
}

inline int32_t JsonInt(const Json::Value& object, const char* key, int32_t fallback = 0) {
    const Json::Value& member = JsonMember(object, key);
    return member.isInt() ? member.asInt() : fallback;
}

inline double JsonNumber(const Json::Value& object, const char* key, double fallback = 0) {
    const Json::Value& member = JsonMember(object, key);
    return member.isNumeric() ? member.asDouble() : fallback;
}
