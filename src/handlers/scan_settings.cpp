#include "handlers/scan_settings.h"

#include <corvantis/twain.h>

#include <span>

#include "dispatch/json_converters.h"
#include "foundation/json_members.h"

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

// Whether the value is a number other than 0, or has the given word as its text; nothing when it has no text either.
std::optional<bool> IsOn(const Json::Value& value, const char* word) {
    if (const std::optional<int32_t> number = JsonToInt(value)) return *number != 0;
    if (const std::optional<std::string> text = GetJsonText(value)) return *text == word;
    return std::nullopt;
}

// From the first side that is missing on, all are 0.
Json::Value ReadFrame(const Json::Value& layout) {
    Json::Value frame;
    bool complete = true;
    for (const char* side : {"left", "top", "right", "bottom"}) {
        complete = complete && layout.isMember(side);
        frame[side] = complete ? JsonToInt(layout[side]).value_or(-1) : 0;
    }
    return frame;
}

Json::Value MakeEntry(const SSetting& setting, const Json::Value& value, bool stopAtFailure) {
    Json::Value entry;
    entry["capability"] = setting.capability;
    entry["conType"] = TWON_ONEVALUE;
    if (setting.kind != SettingKind::Frame) entry["exception"] = ExceptionName(stopAtFailure);

    const auto set = [&entry](TW_UINT16 type, Json::Value current) {
        entry["valueType"] = type;
        entry["curValue"] = std::move(current);
    };
    const bool on = IsOn(value, "true").value_or(false);
    switch (setting.kind) {
    case SettingKind::Switch: set(TWTY_BOOL, on ? 1 : 0); break;
    case SettingKind::Number: set(TWTY_UINT16, static_cast<int32_t>(JsonToU32(value).value_or(0))); break;
    case SettingKind::BlankPages: set(TWTY_INT32, on ? TWBP_AUTO : TWBP_DISABLE); break;
    case SettingKind::Frame: set(TWTY_FRAME, ReadFrame(value)); break;
    }
    return entry;
}

void AppendEntries(Json::Value& entries, const Json::Value& section, std::span<const SSetting> settings,
                   bool stopAtFailure) {
    if (!section.isObject()) return;
    for (const SSetting& setting : settings) {
        if (!section.isMember(setting.name)) continue;
        const Json::Value& value = section[setting.name];
        if (setting.kind == SettingKind::Frame && !value.isObject()) continue;
        entries.append(MakeEntry(setting, value, stopAtFailure));
    }
}

}  // namespace

bool StopsAtFailure(const Json::Value& object, bool otherwise) {
    if (!object.isObject() || !object.isMember("exception")) return otherwise;
    return IsOn(object["exception"], "fail").value_or(otherwise);
}

Json::Value BuildCapabilityRequest(const Json::Value& scanRequest) {
    const bool stopAtFailure = StopsAtFailure(scanRequest, false);
    const Json::Value& settings = JsonMember(scanRequest, "settings");
    const Json::Value& moreSettings = JsonMember(scanRequest, "moreSettings");

    Json::Value entries;
    AppendEntries(entries, settings, kSettings, StopsAtFailure(settings, stopAtFailure));
    AppendEntries(entries, moreSettings, kMoreSettings, StopsAtFailure(moreSettings, stopAtFailure));
    AppendEntries(entries, scanRequest, kTransferMode, /*stopAtFailure=*/false);
    if (entries.empty()) return {};

    Json::Value request;
    request["exception"] = ExceptionName(stopAtFailure);
    request["capabilities"] = std::move(entries);
    return request;
}
