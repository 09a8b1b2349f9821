// One JSON value as a plain one. Pages send numbers as text and text as numbers, so the rules are lenient, and they are
// part of the protocol. Nothing means a value of the wrong type.
#pragma once

#include <json/forwards.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Of a text, only "true" in any case is true. A number is cut to a whole one first. Null is false.
std::optional<bool> JsonToBool(const Json::Value& value);

// Numbers are cut toward zero; texts are read up to the first character that is no digit, and saturate.
// JsonToInt alone refuses a text that reads as 0 without being "0"; a number beyond its range gives INT32_MIN.
std::optional<int32_t> JsonToInt(const Json::Value& value);
std::optional<uint32_t> JsonToU32(const Json::Value& value);
std::optional<uint16_t> JsonToU16(const Json::Value& value);
// The low byte of a whole number, or the first character of a text.
std::optional<uint8_t> JsonToByte(const Json::Value& value);
// 0 for what is neither a number nor a text.
int64_t JsonToInt64(const Json::Value& value);

std::optional<double> JsonToDouble(const Json::Value& value);
std::optional<float> JsonToFloat(const Json::Value& value);

// A number has six decimals, null is "NULL", an array is its JSON, and an object is empty.
std::string JsonToPlainString(const Json::Value& value);
// The same up to its first NUL, but an object is of the wrong type.
std::optional<std::string> GetJsonText(const Json::Value& value);

// The decimal number that a text starts with, after white space and a sign: 0 for none, saturated when too large.
int32_t DecimalTextToInt(std::string_view text);
