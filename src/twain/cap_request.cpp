#include "twain/cap_request.h"

#include <json/value.h>

#include <algorithm>

#include "foundation/json.h"
#include "foundation/string_utils.h"
#include "twain/cap_container.h"

namespace {

constexpr const char* kFrameSides[] = {"left", "top", "right", "bottom"};

bool Refuse(Json::Value& errors, const std::string& complaint, const Json::Value& current) {
    SetJsonError(errors, ErrorCode::InvalidValue, complaint + ", current is " + SerializeJson(current));
    return false;
}

bool RefuseMember(Json::Value& errors, const Json::Value& object, const char* name, const std::string& complaint) {
    return Refuse(errors, FormatString("\"%s\" %s", name, complaint.c_str()), object[name]);
}

bool RefuseMissing(Json::Value& errors, Json::Value entry, const char* name) {
    entry.removeMember(name);
    return Refuse(errors, FormatString("Capability settings does not contain \"%s\" value", name), entry);
}

bool Is32BitInteger(const Json::Value& value) {
    return value.isUInt() || value.isInt();
}

bool ValidateCapabilityValue(Json::Value& errors, const Json::Value& value) {
    const auto isNumber = [&](const char* side) { return value[side].isNumeric(); };
    if (!value.isObject() || std::ranges::all_of(kFrameSides, isNumber)) return true;

    Json::Value shown = value;
    for (const char* side : kFrameSides) {
        if (value[side].isNull()) shown.removeMember(side);
    }
    return Refuse(errors, R"(Capability value only accepts {"left":x, "top":x, "right":x, "bottom":x})", shown);
}

bool ValidateValues(Json::Value& errors, const Json::Value& entry) {
    const Json::Value& values = entry["values"];
    if (entry["curValue"].isNull() && values.isNull()) return RefuseMissing(errors, entry, "values");
    if (!values.isNull() && !values.isArray()) return RefuseMember(errors, entry, "values", "accepts an array");
    if (!ValidateCapabilityValue(errors, entry["curValue"])) return false;
    if (values.size() >= kMaxCapItems) {
        return RefuseMember(errors, entry, "values", FormatString("accepts an array (max size %u)", kMaxCapItems));
    }
    for (const Json::Value& value : values) {
        if (value.type() != values[0].type())
            return RefuseMember(errors, entry, "values", "accepts an array (same type)");
        if (!ValidateCapabilityValue(errors, value)) return false;
    }
    return true;
}

bool ValidateContainerMembers(Json::Value& errors, const Json::Value& entry) {
    if (const Json::Value& conType = entry["conType"]; !conType.isNull()) {
        if (conType.asUInt() < TWON_ARRAY || conType.asUInt() > TWON_RANGE) {
            return RefuseMember(errors, entry, "conType", "value out of supported range");
        }
    }
    if (const Json::Value& index = entry["curIndex"]; !index.isNull() && !Is32BitInteger(index)) {
        return RefuseMember(errors, entry, "curIndex", "accepts an integer");
    }
    for (const char* name : {"minValue", "maxValue", "stepSize", "defValue"}) {
        if (!entry[name].isNull() && !entry[name].isNumeric())
            return RefuseMember(errors, entry, name, "accepts an numeric");
    }
    return true;
}

bool ValidateEntry(Json::Value& errors, const Json::Value& entry) {
    if (!entry.isObject()) return Refuse(errors, "Capability settings should be an object", entry);
    if (entry["capability"].isNull()) return RefuseMissing(errors, entry, "capability");
    if (!Is32BitInteger(entry["capability"])) {
        return RefuseMember(errors, entry, "capability", "accepts an unsigned integer");
    }
    return ReadExceptionMode(errors, entry) && ValidateValues(errors, entry) && ValidateContainerMembers(errors, entry);
}

}  // namespace

void SetJsonError(Json::Value& out, ErrorCode code, std::string_view message) {
    out["errorCode"] = ToInt(code);
    out["errorString"] = std::string(message);
}

void RemoveNullJsonMembers(Json::Value& value) {
    if (value.isObject()) {
        for (const std::string& name : value.getMemberNames()) {
            if (value[name].isNull()) value.removeMember(name);
        }
    }
    for (Json::Value& part : value) {
        RemoveNullJsonMembers(part);
    }
}

std::optional<ExceptionMode> ReadExceptionMode(Json::Value& errors, const Json::Value& object) {
    const Json::Value& member = object["exception"];
    const std::string mode = member.isString() ? member.asString() : "";
    if (mode.empty()) return ExceptionMode::Unset;
    if (StringEquals(mode, "fail", Case::Insensitive)) return ExceptionMode::Fail;
    if (StringEquals(mode, "ignore", Case::Insensitive)) return ExceptionMode::Ignore;
    SetJsonError(errors, ErrorCode::InvalidValue,
                 R"("exception" accepts "fail" or "ignore", current is ")" + mode + '"');
    return std::nullopt;
}

bool ValidateCapabilityArray(Json::Value& request) {
    const Json::Value& entries = std::as_const(request)["capabilities"];
    if (entries.isArray() && !entries.empty()) return true;
    if (entries.isNull()) request.removeMember("capabilities");
    return RefuseMember(request, request, "capabilities", "accepts an capability array");
}

std::optional<uint32_t> ValidateCapabilitySettings(Json::Value& errors, const Json::Value& entry) {
    if (!ValidateEntry(errors, entry)) return std::nullopt;
    return entry["capability"].asUInt();
}
