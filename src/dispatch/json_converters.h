// One JSON value as a plain one. Pages send numbers as text and text as numbers, so a number may come as either, and
// these rules are part of the protocol. A text is a number only when all of it is one, as ParseDecimalText reads it
// (number_range.h). Nothing means a value of the wrong type.
#pragma once

#include <json/forwards.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Of a text, only "true" in any case is true. A number is cut to a whole one first. Null is false.
std::optional<bool> JsonToBool(const Json::Value& value);

// Numbers are cut toward zero; a number beyond the range of JsonToInt gives INT32_MIN. A text must be a whole number,
// which is taken as a signed 32-bit one: beyond that range it saturates, and "-1" sets every bit of an unsigned one.
std::optional<int32_t> JsonToInt(const Json::Value& value);
std::optional<uint32_t> JsonToU32(const Json::Value& value);
std::optional<uint16_t> JsonToU16(const Json::Value& value);
// The low byte of a whole number, or the first character of a text.
std::optional<uint8_t> JsonToByte(const Json::Value& value);
// A number cut toward zero, or a text that is a whole number; 0 for anything else.
int64_t JsonToInt64(const Json::Value& value);

// A text may have a fraction and an exponent.
std::optional<double> JsonToDouble(const Json::Value& value);
std::optional<float> JsonToFloat(const Json::Value& value);

// A number has six decimals, null is "NULL", an array is its JSON, and an object is empty.
std::string JsonToPlainString(const Json::Value& value);
// The same up to its first NUL, but an object is of the wrong type.
std::optional<std::string> GetJsonText(const Json::Value& value);
