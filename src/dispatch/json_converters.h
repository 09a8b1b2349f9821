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

// A number is cut toward zero, and a text must be a whole number. Either must fit the type: an unsigned one also takes
// a negative number of its size, whose bits it keeps ("-1" sets every bit). Anything else, 4294967297 for an int
// among them, is of the wrong type.
std::optional<int32_t> JsonToInt(const Json::Value& value);
std::optional<uint32_t> JsonToU32(const Json::Value& value);
std::optional<uint16_t> JsonToU16(const Json::Value& value);
// A whole number that fits a byte likewise, or the first character of a text.
std::optional<uint8_t> JsonToByte(const Json::Value& value);
// A number cut toward zero, or a text that is a whole number; 0 for anything else.
int64_t JsonToInt64(const Json::Value& value);

// A text may have a fraction and an exponent. A number beyond the range of a float is none, rather than infinite.
std::optional<double> JsonToDouble(const Json::Value& value);
std::optional<float> JsonToFloat(const Json::Value& value);

// A number has six decimals, null is "NULL", an array is its JSON, and an object is empty.
std::string JsonToPlainString(const Json::Value& value);
// The same, but an object is of the wrong type, and so is a text with a NUL in it: what follows would be lost to every
// reader that stops there, as a list of numbers or the system's calls with a path do.
std::optional<std::string> GetJsonText(const Json::Value& value);
