#include "dispatch/json_converters.h"

#include <json/value.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>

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

// A number cut toward zero, or a text that is a whole number, when it lies between the lowest value of the signed
// type of Integer's size and the highest of Integer: that is, when its bits fit Integer. Nothing for anything else, so
// that a number too large for its parameter is refused rather than wrapped or cut.
template <class Integer>
std::optional<Integer> FittingInteger(const Json::Value& value) {
    constexpr auto kLowest = static_cast<double>(std::numeric_limits<std::make_signed_t<Integer>>::min());
    constexpr auto kHighest = static_cast<double>(std::numeric_limits<Integer>::max());
    std::optional<double> whole;
    if (value.isString()) {
        if (const std::optional<int64_t> number = ParseDecimalText<int64_t>(value.asString())) whole = *number;
    } else if (value.isNumeric()) {
        whole = std::trunc(value.asDouble());
    }
    if (!whole || *whole < kLowest || *whole > kHighest) return std::nullopt;
    return static_cast<Integer>(static_cast<int64_t>(*whole));
}

}  // namespace

std::optional<bool> JsonToBool(const Json::Value& value) {
    if (value.isString()) return StringEquals(value.asString(), "true", Case::Insensitive);
    if (value.isNumeric()) return std::trunc(value.asDouble()) != 0;
    if (value.isBool() || value.isNull()) return value.asBool();
    return std::nullopt;
}

std::optional<int32_t> JsonToInt(const Json::Value& value) {
    return FittingInteger<int32_t>(value);
}

std::optional<uint32_t> JsonToU32(const Json::Value& value) {
    return FittingInteger<uint32_t>(value);
}

std::optional<uint16_t> JsonToU16(const Json::Value& value) {
    return FittingInteger<uint16_t>(value);
}

std::optional<uint8_t> JsonToByte(const Json::Value& value) {
    if (value.isString()) return static_cast<uint8_t>(value.asString()[0]);
    if (value.isInt() || value.isUInt()) return FittingInteger<uint8_t>(value);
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
    const std::optional<double> number = JsonToDouble(value);
    if (!number || std::abs(*number) > std::numeric_limits<float>::max()) return std::nullopt;
    return static_cast<float>(*number);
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
    if (text.find('\0') != std::string::npos) return std::nullopt;
    return text;
}
