// Reads a command's parameters by their types, and remembers the first thing that was wrong with them:
//
//     ParameterReader read(call.command, 1);
//     const auto path = read.Get<std::string>(0);
//     const auto quality = read.Get<int32_t>(1, 80);
//     if (read.Failed()) return read.Refusal();
//
// Most handlers need none of this: see command_rows.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>

#include "dispatch/answer.h"
#include "dispatch/command.h"
#include "dispatch/json_converters.h"

// The converter for a type: bool, std::string, Json::Value (anything goes), a number, or an enumeration. Whether a
// number names an enumerator is not checked.
template <class T>
std::optional<T> JsonTo(const Json::Value& value) {
    if constexpr (std::is_same_v<T, Json::Value>) {
        return value;
    } else if constexpr (std::is_same_v<T, std::string>) {
        return GetJsonText(value);
    } else if constexpr (std::is_same_v<T, bool>) {
        return JsonToBool(value);
    } else if constexpr (std::is_same_v<T, float>) {
        return JsonToFloat(value);
    } else if constexpr (std::is_floating_point_v<T>) {
        return JsonToDouble(value);
    } else if constexpr (std::is_enum_v<T>) {
        const auto number = JsonTo<std::underlying_type_t<T>>(value);
        return number ? std::optional(static_cast<T>(*number)) : std::nullopt;
    } else if constexpr (sizeof(T) == sizeof(uint8_t)) {
        return JsonToByte(value);
    } else if constexpr (sizeof(T) == sizeof(uint16_t)) {
        return JsonToU16(value);
    } else if constexpr (std::is_signed_v<T>) {
        return JsonToInt(value);
    } else {
        return JsonToU32(value);
    }
}

// A member of an object, converted likewise. The fallback stands for one that is absent or of the wrong type.
template <class T>
T ReadMember(const Json::Value& object, const char* name, T fallback = {}) {
    if (!object.isObject() || !object.isMember(name)) return fallback;
    return JsonTo<T>(object[name]).value_or(std::move(fallback));
}

// For what a ParameterReader cannot judge. They log the failure, and give its answer with the value.
Answer RefuseParameterType(Json::Value value = false);
Answer RefuseParameterCount();

class ParameterReader {
public:
    // A count outside the two bounds is a failure. Parameters that nobody reads are ignored.
    explicit ParameterReader(const CommandStruct& command, size_t minimum = 0, size_t maximum = SIZE_MAX);

    size_t Count() const { return m_command.parameters.size(); }

    // Nothing for a parameter that is absent, and for one of the wrong type, which is a failure.
    template <class T>
    std::optional<T> Find(size_t index) {
        if (index >= Count()) return std::nullopt;
        std::optional<T> value = JsonTo<T>(m_command.parameters[index]);
        if (value && !m_command.parametersMistyped) return value;
        m_wrongType = true;
        return std::nullopt;
    }

    template <class T>
    T Get(size_t index, T fallback = {}) {
        return Find<T>(index).value_or(std::move(fallback));
    }

    bool Failed() const { return m_wrongType || m_wrongCount; }

    // Logs the failure, and gives its answer with the value.
    Answer Refusal(Json::Value value = false) const;

private:
    const CommandStruct& m_command;
    const size_t m_minimum;
    const bool m_wrongCount;
    bool m_wrongType = false;
};
