#include "handlers/scan_settings.h"

#include <corvantis/twain.h>

#include <span>

#include "dispatch/json_converters.h"
#include "foundation/error_text.h"
#include "foundation/json_members.h"
#include "foundation/string_utils.h"

namespace {

enum class SettingKind { Switch, Number, BlankPages, Frame };

struct SSetting {
    const char* name;
    SettingKind kind;
    TW_UINT16 capability;
};

constexpr SSetting kSettings[] = {
    {"bFeeder", SettingKind::Switch, CAP_FEEDERENABLED},   {"resolution", SettingKind::Number, ICAP_XRESOLUTION},
    {"resolution", SettingKind::Number, ICAP_YRESOLUTION}, {"pixelType", SettingKind::Number, ICAP_PIXELTYPE},
    {"bDuplex", SettingKind::Switch, CAP_DUPLEXENABLED},
};

constexpr SSetting kMoreSettings[] = {
    {"unit", SettingKind::Number, ICAP_UNITS},
    {"bitDepth", SettingKind::Number, ICAP_BITDEPTH},
    {"pageSize", SettingKind::Number, ICAP_SUPPORTEDSIZES},
    {"layout", SettingKind::Frame, ICAP_FRAMES},
    {"pixelFlavor", SettingKind::Number, ICAP_PIXELFLAVOR},
    {"brightness", SettingKind::Number, ICAP_BRIGHTNESS},
    {"contrast", SettingKind::Number, ICAP_CONTRAST},
    {"nXferCount", SettingKind::Number, CAP_XFERCOUNT},
    {"autoDiscardBlankPages", SettingKind::BlankPages, ICAP_AUTODISCARDBLANKPAGES},
    {"autoBorderDetection", SettingKind::Switch, ICAP_AUTOMATICBORDERDETECTION},
    {"autoDeskew", SettingKind::Switch, ICAP_AUTOMATICDESKEW},
    {"autoBright", SettingKind::Switch, ICAP_AUTOBRIGHT},
    {"autoFeed", SettingKind::Switch, CAP_AUTOFEED},
    {"autoScan", SettingKind::Switch, CAP_AUTOSCAN},
};

constexpr SSetting kTransferMode[] = {{"transferMode", SettingKind::Number, ICAP_XFERMECH}};

const char* ExceptionName(bool stopAtFailure) {
    return stopAtFailure ? "fail" : "ignore";
}

// True for true, a number other than 0 and "true" in any case; false for false, 0 and "false" in any case. A text that
// is a number counts as that number. Nothing for anything else.
std::optional<bool> ReadSwitch(const Json::Value& value) {
    if (value.isBool()) return value.asBool();
    if (value.isString()) {
        const std::string text = value.asString();
        if (StringEquals(text, "true", Case::Insensitive)) return true;
        if (StringEquals(text, "false", Case::Insensitive)) return false;
    }
    if (!value.isString() && !value.isNumeric()) return std::nullopt;
    const std::optional<double> number = JsonToDouble(value);
    return number ? std::optional(*number != 0) : std::nullopt;
}

// A number, or a text that is a whole one, as the bits of a signed 32-bit number.
std::optional<int32_t> ReadNumber(const Json::Value& value) {
    const std::optional<uint32_t> number = JsonToU32(value);
    return number ? std::optional(static_cast<int32_t>(*number)) : std::nullopt;
}

// From the first side that is missing on, all are 0. Nothing when a side that is there is no number.
std::optional<Json::Value> ReadFrame(const Json::Value& layout) {
    Json::Value frame;
    bool complete = true;
    for (const char* side : {"left", "top", "right", "bottom"}) {
        complete = complete && layout.isMember(side);
        const std::optional<int32_t> number = complete ? JsonToInt(layout[side]) : 0;
        if (!number) return std::nullopt;
        frame[side] = *number;
    }
    return frame;
}

TW_UINT16 ItemTypeOf(SettingKind kind) {
    switch (kind) {
    case SettingKind::Switch: return TWTY_BOOL;
    case SettingKind::Number: return TWTY_UINT16;
    case SettingKind::BlankPages: return TWTY_INT32;
    case SettingKind::Frame: return TWTY_FRAME;
    }
    return TWTY_UINT16;
}

// The value to send; nothing when the page's value is of no use for the setting.
std::optional<Json::Value> ReadValue(SettingKind kind, const Json::Value& value) {
    if (kind == SettingKind::Frame) return ReadFrame(value);
    if (kind == SettingKind::Number) {
        const std::optional<int32_t> number = ReadNumber(value);
        return number ? std::optional<Json::Value>(*number) : std::nullopt;
    }
    const std::optional<bool> on = ReadSwitch(value);
    if (!on) return std::nullopt;
    if (kind == SettingKind::BlankPages) return Json::Value(*on ? TWBP_AUTO : TWBP_DISABLE);
    return Json::Value(*on ? 1 : 0);
}

// The entry of a value that is of no use holds it as it came, with the refusal; it is never sent.
Json::Value MakeEntry(const SSetting& setting, const Json::Value& value, bool stopAtFailure) {
    Json::Value entry;
    entry["capability"] = setting.capability;
    entry["conType"] = TWON_ONEVALUE;
    if (setting.kind != SettingKind::Frame) entry["exception"] = ExceptionName(stopAtFailure);

    if (std::optional<Json::Value> read = ReadValue(setting.kind, value)) {
        entry["valueType"] = ItemTypeOf(setting.kind);
        entry["curValue"] = std::move(*read);
    } else {
        entry["curValue"] = value;
        entry["errorCode"] = ToInt(ErrorCode::InvalidValue);
        entry["errorString"] = std::string(ErrorCodeToText(ErrorCode::InvalidValue).value_or(""));
    }
    return entry;
}

// A frame has no failure mode of its own, and goes by that of the whole request.
void AppendEntries(SScanCapabilities& capabilities, const Json::Value& section, std::span<const SSetting> settings,
                   bool stopAtFailure, bool requestStops) {
    if (!section.isObject()) return;
    for (const SSetting& setting : settings) {
        if (!section.isMember(setting.name)) continue;
        const Json::Value& value = section[setting.name];
        if (setting.kind == SettingKind::Frame && !value.isObject()) continue;

        Json::Value entry = MakeEntry(setting, value, stopAtFailure);
        if (!entry.isMember("errorCode")) {
            capabilities.request["capabilities"].append(std::move(entry));
            continue;
        }
        const bool stops = setting.kind == SettingKind::Frame ? requestStops : stopAtFailure;
        if (stops && capabilities.failure.isNull()) capabilities.failure = entry;
        capabilities.refused.append(std::move(entry));
    }
}

}  // namespace

bool StopsAtFailure(const Json::Value& object, bool otherwise) {
    if (!object.isObject() || !object.isMember("exception")) return otherwise;
    const Json::Value& mode = object["exception"];
    if (const std::optional<int32_t> number = JsonToInt(mode)) return *number != 0;
    if (const std::optional<std::string> text = GetJsonText(mode)) return *text == "fail";
    return otherwise;
}

SScanCapabilities BuildCapabilityRequest(const Json::Value& scanRequest) {
    const bool stopAtFailure = StopsAtFailure(scanRequest, false);
    const Json::Value& settings = JsonMember(scanRequest, "settings");
    const Json::Value& moreSettings = JsonMember(scanRequest, "moreSettings");

    SScanCapabilities capabilities;
    AppendEntries(capabilities, settings, kSettings, StopsAtFailure(settings, stopAtFailure), stopAtFailure);
    AppendEntries(capabilities, moreSettings, kMoreSettings, StopsAtFailure(moreSettings, stopAtFailure),
                  stopAtFailure);
    AppendEntries(capabilities, scanRequest, kTransferMode, /*stopAtFailure=*/false, stopAtFailure);
    if (!capabilities.request.isNull()) capabilities.request["exception"] = ExceptionName(stopAtFailure);
    return capabilities;
}
