#include "dispatch/json_converters.h"

#include <json/value.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "foundation/json.h"
#include "foundation/number_range.h"
#include "foundation/string_utils.h"

namespace {

// Toward zero. What does not fit gives the lowest value, as the processor's own conversion does.
template <class Integer>
Integer Truncate(const Json::Value& number) {
    constexpr Integer kLowest = std::numeric_limits<Integer>::min();
    const double whole = std::trunc(number.asDouble());
    const bool fits = whole >= static_cast<double>(kLowest) && whole < -static_cast<double>(kLowest);
    return fits ? static_cast<Integer>(whole) : kLowest;
}

// A text that is a whole number, as a signed 32-bit one (beyond that range the nearest that fits) in the bits of the
// Integer.
template <class Integer>
std::optional<Integer> TextToInteger(const Json::Value& text) {
    const std::optional<int64_t> number = ParseDecimalText<int64_t>(text.asString());
    if (!number) return std::nullopt;
    return static_cast<Integer>(static_cast<int32_t>(std::clamp<int64_t>(*number, INT32_MIN, INT32_MAX)));
}

}  // namespace

std::optional<bool> JsonToBool(const Json::Value& value) {
    if (value.isString()) return StringEquals(value.asString(), "true", Case::Insensitive);
    if (value.isNumeric()) return std::trunc(value.asDouble()) != 0;
    if (value.isBool() || value.isNull()) return value.asBool();
    return std::nullopt;
}

std::optional<int32_t> JsonToInt(const Json::Value& value) {
    if (value.isString()) return TextToInteger<int32_t>(value);
    if (value.isNumeric()) return Truncate<int32_t>(value);
    return std::nullopt;
}

std::optional<uint32_t> JsonToU32(const Json::Value& value) {
    if (value.isString()) return TextToInteger<uint32_t>(value);
    if (value.isNumeric()) return static_cast<uint32_t>(Truncate<int64_t>(value));
    return std::nullopt;
}

std::optional<uint16_t> JsonToU16(const Json::Value& value) {
    if (value.isString()) return TextToInteger<uint16_t>(value);
    if (value.isNumeric()) return static_cast<uint16_t>(Truncate<int32_t>(value));
    return std::nullopt;
}

std::optional<uint8_t> JsonToByte(const Json::Value& value) {
    if (value.isString()) return static_cast<uint8_t>(value.asString()[0]);
    if (value.isInt() || value.isUInt()) return static_cast<uint8_t>(value.asInt64());
    return std::nullopt;
}

int64_t JsonToInt64(const Json::Value& value) {
    if (value.isString()) return ParseDecimalText<int64_t>(value.asString()).value_or(0);
    return value.isNumeric() ? Truncate<int64_t>(value) : 0;
}

std::optional<double> JsonToDouble(const Json::Value& value) {
    if (value.isString()) return ParseDecimalText<double>(value.asString());
    if (value.isNumeric()) return value.asDouble();
    return std::nullopt;
}

std::optional<float> JsonToFloat(const Json::Value& value) {
    return JsonToDouble(value);
}

std::string JsonToPlainString(const Json::Value& value) {
    if (value.isNull()) return "NULL";
    if (value.isNumeric()) return FormatString("%lf", value.asDouble());
    if (value.isArray()) return SerializeJson(value);
    return value.isObject() ? std::string() : value.asString();
}

std::optional<std::string> GetJsonText(const Json::Value& value) {
    if (value.isObject()) return std::nullopt;
    std::string text = JsonToPlainString(value);
    text.resize(std::min(text.find('\0'), text.size()));
    return text;
}
