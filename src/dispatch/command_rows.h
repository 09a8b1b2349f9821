// Makes rows of a command table from plain functions, whose signatures say what the commands take and answer:
//
//     CommandFamily EditingCommands() {
//         static const CommandRow rows[] = {
//             Method("Flip", &CTwainClient::Flip),
//             Method("ConvertToBW", [](CTwainClient& client, int32_t image, std::optional<int32_t> threshold) {
//                 return client.ConvertToBW(image, threshold.value_or(-1));
//             }),
//             Property("AutoCropMethod", &CTwainClient::GetAutoCropMethod, &CTwainClient::SetAutoCropMethod),
//             {"OutputSelectedArea", OutputSelectedArea},  // Answer(CommandCall&), which reads for itself
//         };
//         return rows;
//     }
//
// A function is a member of the client, or takes the client or the CommandCall first. Its further arguments are the
// command's parameters, converted by their types as JsonTo does; a std::optional may be absent. It is called only
// when their count and types are right. What it returns is answered with the client's error (void as true), unless it
// is an Answer already.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "dispatch/command_map.h"
#include "dispatch/parameters.h"

namespace CommandRows {

// Every kind of function as a std::function, so that rows of one signature share their code.
template <class Function>
auto Wrap(Function function) {
    return std::function(function);
}

template <class Result, class Base, class... Args>
auto Wrap(Result (Base::*member)(Args...)) {
    return std::function<Result(CTwainClient&, Args...)>(member);
}

template <class Result, class Base, class... Args>
auto Wrap(Result (Base::*member)(Args...) const) {
    return std::function<Result(CTwainClient&, Args...)>(member);
}

// How the parameter for an argument of type T is read and held.
template <class T>
struct Parameter {
    using Value = std::conditional_t<std::is_same_v<T, std::string_view>, std::string, T>;
    static constexpr size_t kRequired = 1;
    static Value Read(ParameterReader& read, size_t index) { return read.Get<Value>(index); }
};

template <class T>
struct Parameter<std::optional<T>> {
    using Value = std::optional<typename Parameter<T>::Value>;
    static constexpr size_t kRequired = 0;
    static Value Read(ParameterReader& read, size_t index) { return read.Find<typename Value::value_type>(index); }
};

template <class Arg>
using ParameterFor = Parameter<std::remove_cvref_t<Arg>>;

template <class Subject>
Subject SubjectOf(CommandCall& call) {
    if constexpr (std::is_same_v<std::remove_cvref_t<Subject>, CommandCall>) {
        return call;
    } else {
        return call.client;
    }
}

template <class Result, class Subject, class... Args, class... Values>
Answer Call(const std::function<Result(Subject, Args...)>& function, CommandCall& call, Values&&... values) {
    const auto invoke = [&] { return function(SubjectOf<Subject>(call), std::forward<Values>(values)...); };
    if constexpr (std::is_void_v<Result>) {
        invoke();
        return CreateResult(true);
    } else if constexpr (std::is_same_v<Result, Answer>) {
        return invoke();
    } else {
        return CreateResult(invoke());
    }
}

template <class Result>
Json::Value ZeroOf() {
    if constexpr (std::is_void_v<Result> || std::is_same_v<Result, Answer>) {
        return false;
    } else {
        return ToJsonValue(std::remove_cvref_t<Result>{});
    }
}

template <class... Args, size_t... kIndex>
auto ReadAll([[maybe_unused]] ParameterReader& read, std::index_sequence<kIndex...>) {
    return std::tuple<typename ParameterFor<Args>::Value...>{ParameterFor<Args>::Read(read, kIndex)...};
}

template <class Result, class Subject, class... Args>
CommandHandler MethodHandler(std::function<Result(Subject, Args...)> function, std::optional<Json::Value> refused) {
    return [function = std::move(function), refused = refused.value_or(ZeroOf<Result>())](CommandCall& call) {
        ParameterReader read(call.command, (ParameterFor<Args>::kRequired + ... + 0));
        auto values = ReadAll<Args...>(read, std::index_sequence_for<Args...>());
        if (read.Failed()) return read.Refusal(refused);
        return std::apply([&](auto&... value) { return Call(function, call, std::move(value)...); }, values);
    };
}

// What setting a property of type T answers, whatever comes of it.
template <class T>
Json::Value SetAnswerOf() {
    if constexpr (std::is_same_v<T, std::string>) {
        return "";
    } else {
        return ToJsonValue(static_cast<T>(1));
    }
}

Answer RefusePropertyValue(Json::Value setAnswer);

template <class Result, class Subject, class Arg>
CommandHandler PropertyHandler(CommandHandler get, std::function<Result(Subject, Arg)> set) {
    return [get = std::move(get), set = std::move(set)](CommandCall& call) {
        using Value = typename ParameterFor<Arg>::Value;
        if (call.command.parameters.empty()) return get(call);

        std::optional<Value> value = ParameterReader(call.command).Find<Value>(0);
        if (!value) return RefusePropertyValue(SetAnswerOf<Value>());
        set(SubjectOf<Subject>(call), std::move(*value));
        return CreateResult(SetAnswerOf<Value>());
    };
}

}  // namespace CommandRows

// A method, or a property that can only be read. `refused` is the value beside a count or type error, if that is not
// the zero of the result's type (false for void and Answer).
template <class Function>
CommandRow Method(std::string_view name, Function function, std::optional<Json::Value> refused = {}) {
    return {name, CommandRows::MethodHandler(CommandRows::Wrap(function), std::move(refused))};
}

// Without a parameter it gets. With one it sets, and answers true, 1, 1.0 or "" by the type that the setter takes.
template <class Getter, class Setter>
CommandRow Property(std::string_view name, Getter get, Setter set) {
    return {name, CommandRows::PropertyHandler(Method(name, get).handler, CommandRows::Wrap(set))};
}

// A property that pages know as a signed 32-bit number, whatever kind of number the client holds. It is read-only
// without a setter.
template <class Getter, class... Setter>
CommandRow IntProperty(std::string_view name, Getter get, Setter... set) {
    const auto getInt = [get](CTwainClient& client) { return static_cast<int32_t>(std::invoke(get, client)); };
    if constexpr (sizeof...(Setter) == 0) {
        return Method(name, getInt);
    } else {
        return Property(name, getInt,
                        [set...](CTwainClient& client, int32_t value) { std::invoke(set..., client, value); });
    }
}
