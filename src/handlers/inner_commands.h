// For commands that are made of other commands. An inner command runs at once, on the same thread and past the queues.
// Its answer is not sent, and the error that it leaves is the client's.
#pragma once

#include <json/value.h>

#include <string>
#include <utility>
#include <vector>

#include "dispatch/command_map.h"
#include "dispatch/twain_task.h"

inline Answer RunCommandByName(CommandCall& call, std::string method, std::vector<Json::Value> parameters = {}) {
    return call.task.CallFunction(call.command, std::move(method), std::move(parameters));
}

// An array gives its elements, and any other value itself.
inline std::vector<Json::Value> SpreadParameters(const Json::Value& value) {
    if (value.isArray()) return {value.begin(), value.end()};
    return {value};
}
