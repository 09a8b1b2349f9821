#include "dispatch/json_converters.h"

#include <json/value.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "foundation/json.h"
#include "foundation/string_utils.h"

namespace {

int64_t DecimalTextToInt64(const std::string& text) {
    return std::strtoll(text.c_str(), nullptr, 10);
}

// Toward zero. What does not fit gives the lowest value, as the processor's own conversion does.
template <class Integer>
Integer Truncate(const Json::Value& number) {
    constexpr Integer kLowest = std::numeric_limits<Integer>::min();
    const double whole = std::trunc(number.asDouble());
    const bool fits = whole >= static_cast<double>(kLowest) && whole < -static_cast<double>(kLowest);
    return fits ? static_cast<Integer>(whole) : kLowest;
}

}  // namespace

int32_t DecimalTextToInt(std::string_view text) {
    return static_cast<int32_t>(std::clamp<int64_t>(DecimalTextToInt64(std::string(text)), INT32_MIN, INT32_MAX));
}

std::optional<bool> JsonToBool(const Json::Value& value) {
    if (value.isString()) return StringEquals(value.asString(), "true", Case::Insensitive);
    if (value.isNumeric()) return std::trunc(value.asDouble()) != 0;
    if (value.isBool() || value.isNull()) return value.asBool();
    return std::nullopt;
}

std::optional<int32_t> JsonToInt(const Json::Value& value) {
    if (value.isNumeric()) return Truncate<int32_t>(value);
    if (!value.isString()) return std::nullopt;

    const std::string text = value.asString();
    const int32_t number = DecimalTextToInt(text);
    if (number == 0 && text != "0") return std::nullopt;
    return number;
}

std::optional<uint32_t> JsonToU32(const Json::Value& value) {
    if (value.isString()) return static_cast<uint32_t>(DecimalTextToInt(value.asString()));
    if (value.isNumeric()) return static_cast<uint32_t>(Truncate<int64_t>(value));
    return std::nullopt;
}

std::optional<uint16_t> JsonToU16(const Json::Value& value) {
    if (value.isString()) return static_cast<uint16_t>(DecimalTextToInt(value.asString()));
    if (value.isNumeric()) return static_cast<uint16_t>(Truncate<int32_t>(value));
    return std::nullopt;
}

std::optional<uint8_t> JsonToByte(const Json::Value& value) {
    if (value.isString()) return static_cast<uint8_t>(value.asString()[0]);
    if (value.isInt() || value.isUInt()) return static_cast<uint8_t>(value.asInt64());
    return std::nullopt;
}

int64_t JsonToInt64(const Json::Value& value) {
    return DecimalTextToInt64(JsonToPlainString(value));
}

std::optional<double> JsonToDouble(const Json::Value& value) {
    if (value.isString()) return std::atof(value.asString().c_str());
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
