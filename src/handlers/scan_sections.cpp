#include "handlers/scan_sections.h"

#include <corvantis/twain.h>

#include "client/twain_client.h"
#include "dispatch/twain_task.h"
#include "foundation/constants.h"
#include "foundation/json.h"
#include "foundation/log.h"
#include "foundation/string_utils.h"
#include "handlers/inner_commands.h"

namespace {

// By their TWCP_ numbers.
constexpr const char* kCompressionNames[] = {"NONE",   "PACKBITS", "GROUP31D",  "GROUP31DEOL", "GROUP32D",
                                             "GROUP4", "JPEG",     "LZW",       "JBIG",        "PNG",
                                             "RLE4",   "RLE8",     "BITFIELDS", "ZIP",         "JPEG2000"};

// -1 when it cannot be read.
double QueryCapabilityValue(CommandCall& call, uint16_t capability) {
    return call.client.CapGetCurrentValue(capability).value_or(-1);
}

std::string GetIfShowUIText(CommandCall& call) {
    return call.client.GetIfShowUI() ? "true" : "false";
}

std::string GetIfShowIndicatorText(CommandCall& call) {
    return call.client.GetIfShowIndicator().value_or(false) ? "true" : "false";
}

std::string GetJpegQualityText(CommandCall& call) {
    return FormatString("%f", QueryCapabilityValue(call, ICAP_JPEGQUALITY));
}

std::string GetCompressionTypeName(CommandCall& call) {
    const auto type = static_cast<int64_t>(QueryCapabilityValue(call, ICAP_COMPRESSION));
    if (type < 0 || type >= std::ssize(kCompressionNames)) return std::to_string(type);
    return std::string("EnumKVT_CompressionType.TWCP_") + kCompressionNames[type];
}

std::string GetCustomDSDataText(CommandCall& call) {
    return call.client.GetCustomDSDataEx().value_or("");
}

}  // namespace

struct ScanSections::SStep {
    const char* name;  // in the report
    const char* nameInLog;
    const char* nameInMessage;                   // of the answer, when the step stops the scan
    std::string (*readBack)(CommandCall&) = {};  // the value that the setting has instead
    bool readsBackUnsupported = false;
};

ScanSections::ScanSections(CommandCall& call, bool stopAtFailure, bool wantsReport)
    : m_call(call),
      m_stopAtFailure(stopAtFailure),
      m_wantsReport(wantsReport),
      m_lostSources(call.client.GetLostSourceCount()) {}

std::optional<SStepOutcome> ScanSections::Apply(const Json::Value& scanRequest, const std::string& profile) {
    if (!ApplyUISection(scanRequest["ui"])) {
        Log(LogLevel::Error, "Set UI Error.");
    } else if (!ApplyFileXferSection(scanRequest["fileXfer"])) {
        Log(LogLevel::Error, "Set fileXfer Error.");
    } else if (!profile.empty()) {
        ApplyProfile(profile);
    }
    return m_failure;
}

void ScanSections::AppendStepError(const char* name, const SStepOutcome& outcome, std::string actualValue) {
    Json::Value& entry = m_stepErrors.append(Json::objectValue);
    entry["name"] = name;
    entry["errorCode"] = ToInt(outcome.code);
    entry["errorString"] = outcome.message;
    entry["actualValue"] = std::move(actualValue);
}

void ScanSections::SendBeforeAcquireEvent() const {
    if (!m_wantsReport) return;
    Json::Value event;
    event["event"] = "beforeAcquire";
    event["result"]["bError"] = !m_stepErrors.empty();
    event["result"]["errors"] = m_stepErrors;
    m_call.task.OnPreAllTransfersAsyncEvent(SerializeJson(event));
}

bool ScanSections::ApplyUISection(const Json::Value& ui) {
    if (!ui.isObject()) return true;
    const auto apply = [&](const char* name, const char* method, auto readBack) {
        return !ui.isMember(name) || GoesOnAfter({name, name, name, readBack}, CallCommandByName(method, {ui[name]}));
    };
    return apply("bShowUI", "IfShowUI", GetIfShowUIText) &&
           apply("bShowIndicator", "IfShowIndicator", GetIfShowIndicatorText);
}

bool ScanSections::ApplyFileXferSection(const Json::Value& fileXfer) {
    static constexpr SStep kFile = {"filename and fileformat", "fileName and fileFormat",
                                    "filename and fileformat for fileXfer"};
    static constexpr SStep kQuality = {"jpegQuality", "jpegQuality", "jpegquality for fileXfer", GetJpegQualityText,
                                       /*readsBackUnsupported=*/true};
    static constexpr SStep kCompression = {"compressionType", "compressionType", "compressiontype for fileXfer",
                                           GetCompressionTypeName};
    if (!fileXfer.isObject()) return true;
    if (fileXfer.isMember("fileName") && !GoesOnAfter(kFile, SetFileXferInfo(fileXfer))) return false;

    const auto apply = [&](const SStep& step, uint16_t capability) {
        return !fileXfer.isMember(step.name) ||
               GoesOnAfter(step, SetCapabilityByCommands(capability, fileXfer[step.name]));
    };
    return apply(kQuality, ICAP_JPEGQUALITY) && apply(kCompression, ICAP_COMPRESSION);
}

bool ScanSections::ApplyProfile(const std::string& profile) {
    static constexpr SStep kProfile = {"profile", "customDSDataEx", "profile", GetCustomDSDataText};
    return GoesOnAfter(kProfile, CallCommandByName("SetCustomDSDataEx", {profile}));
}

// The answer tells more than the client's error: a value of the wrong type never reaches the client.
SStepOutcome ScanSections::CallCommandByName(const char* method, std::vector<Json::Value> parameters) {
    const Answer answer = RunCommandByName(m_call, method, std::move(parameters));
    return {answer.code.value_or(ErrorCode::Success), answer.description.value_or("")};
}

SStepOutcome ScanSections::SetFileXferInfo(const Json::Value& fileXfer) {
    if (!fileXfer.isMember("fileFormat")) {
        return {ErrorCode::InvalidParameterType, ErrorMessageConstants::kInvalidParameterType};
    }
    return CallCommandByName("SetFileXferInfo", {fileXfer["fileName"], fileXfer["fileFormat"]});
}

SStepOutcome ScanSections::SetCapabilityByCommands(uint16_t capability, const Json::Value& value) {
    const std::pair<const char*, std::vector<Json::Value>> commands[] = {
        {"OpenSource", {}},           {"Capability", {capability}}, {"CapGet", {}},
        {"CapType", {TWON_ONEVALUE}}, {"CapValue", {value}},        {"CapSet", {}},
    };
    SStepOutcome outcome;
    for (const auto& [method, parameters] : commands) {
        outcome = CallCommandByName(method, parameters);
        if (m_stopAtFailure && outcome.code != ErrorCode::Success) break;
        // Going on would set whatever the work area holds in place of the value.
        if (outcome.code == ErrorCode::InvalidParameterType) break;
    }
    return outcome;
}

bool ScanSections::GoesOnAfter(const SStep& step, const SStepOutcome& outcome) {
    if (m_call.client.GetLostSourceCount() != m_lostSources) {
        Log(LogLevel::Error, "Set %s Error: the source was lost.", step.nameInLog);
        const std::string reason = m_call.client.GetErrorStringOfCode(ErrorCode::Timeout);
        m_failure = {ErrorCode::Timeout, FormatString("Set %s error: %s", step.nameInMessage, reason.c_str())};
        return false;
    }
    if (outcome.code == ErrorCode::Success) return true;
    if (m_stopAtFailure) {
        Log(LogLevel::Error, "Set %s Error.", step.nameInLog);
        m_failure = {outcome.code, FormatString("Set %s error: %s", step.nameInMessage, outcome.message.c_str())};
        return false;
    }
    if (m_wantsReport) {
        const bool readable = outcome.code != ErrorCode::CapabilityUnsupported || step.readsBackUnsupported;
        AppendStepError(step.name, outcome, step.readBack && readable ? step.readBack(m_call) : "");
    }
    return true;
}
