// The checks on a request to set capabilities:
//   {"exception": "fail" | "ignore", "capabilities": [{"capability": 257, "curValue": 2, ...}, ...]}
// A check that refuses writes "errorCode" (-1034) and an "errorString" that says why into `errors`, which may be the
// request itself. A member of a type that cannot be converted raises Json::Exception.
#pragma once

#include <json/forwards.h>

#include <cstdint>
#include <optional>
#include <string_view>

#include "foundation/error_code.h"

// Sets out["errorCode"] and out["errorString"].
void SetJsonError(Json::Value& out, ErrorCode code, std::string_view message);

// Removes the null members of every object within the value. Null elements of arrays stay.
void RemoveNullJsonMembers(Json::Value& value);

// What a setting that fails does to the rest of its batch. Unset leaves it to the request, and there means Fail.
enum class ExceptionMode { Unset, Fail, Ignore };

// The "exception" member of a request or of one entry; empty when refused.
std::optional<ExceptionMode> ReadExceptionMode(Json::Value& errors, const Json::Value& object);

// "capabilities" must be an array that is not empty.
bool ValidateCapabilityArray(Json::Value& request);

// Checks one entry and gives its capability; empty when refused.
std::optional<uint32_t> ValidateCapabilitySettings(Json::Value& errors, const Json::Value& entry);
