#include "dispatch/command_classes.h"

#include <algorithm>
#include <span>

#include "dispatch/command.h"
#include "dispatch/json_converters.h"
#include "foundation/json_members.h"
#include "foundation/string_utils.h"

namespace {

using Names = std::span<const std::string_view>;

constexpr std::string_view kImmediateCommands[] = {"VersionInfo", "ActiveUI", "SetCancel", "dispose"};

// The events that a page may echo. It may echo any other as well: being unknown, that is answered at once too.
constexpr std::string_view kEchoedEvents[] = {"OnPreTransfer", "OnPostTransfer", "OnPreAllTransfers", "OnPostLoad",
                                              "OnGetFilePath", "OnCaptureStart", "OnCaptureSuccess",  "OnCaptureError"};

// The commands that queue as scans, one after another: those that list, choose, open, set up or start a source.
constexpr std::string_view kScanQueueCommands[] = {
    "AcquireImage", "StartScan",      "EnableSource",     "EnableSourceUI",  "SelectSourceEx", "GetSources",
    "OpenSource",   "SetImageLayout", "ResetImageLayout", "GetCapabilities", "SetCapabilities"};

constexpr std::string_view kLoadPrefixes[] = {"Load", "FtpDownload"};
constexpr std::string_view kSavePrefixes[] = {"Save", "UploadFormData"};
constexpr std::string_view kSaveCommands[] = {"ShowFileDialog", "CaptureImage"};

constexpr std::string_view kWebcamCommands[] = {
    "SelectWebcam", "StopCapture",  "SetResolution", "GetResolution",
    "GetMediaType", "SetMediaType", "SetFrameRate",  "SetWebcamVideoPropertySetting",
    "PlayVideo",    "StopVideo",    "PauseVideo",    "ResumeVideo"};

constexpr std::string_view kOcrJobs[] = {"DetectPageOrientation", "OCROnnx"};

// The parameters of "GetImageByIndex" that concern the live stream.
constexpr size_t kQualityParameter = 3;
constexpr size_t kOutputTypeParameter = 4;
constexpr int32_t kLiveStreamType = 6000;

bool IsOneOf(std::string_view method, Names names) {
    return std::ranges::any_of(names, [&](auto name) { return StringEquals(method, name, Case::Insensitive); });
}

bool BeginsWithOneOf(std::string_view method, Names prefixes) {
    return std::ranges::any_of(prefixes, [&](auto prefix) { return StartsWith(method, prefix, Case::Insensitive); });
}

std::optional<int32_t> ImageRequestParameter(const CommandStruct& command, size_t index) {
    if (command.parameters.size() <= index) return std::nullopt;
    if (!StringEquals(command.method, "GetImageByIndex", Case::Insensitive)) return std::nullopt;
    return JsonToInt(command.parameters[index]).value_or(-1);
}

}  // namespace

CommandClass ClassifyCommand(std::string_view method) {
    if (IsOneOf(method, kImmediateCommands) || IsEchoedEvent(method)) return CommandClass::Immediate;
    if (IsOneOf(method, kScanQueueCommands)) return CommandClass::Scan;
    if (BeginsWithOneOf(method, kLoadPrefixes)) return CommandClass::Load;
    if (BeginsWithOneOf(method, kSavePrefixes) || IsOneOf(method, kSaveCommands)) return CommandClass::Save;
    if (IsOneOf(method, kWebcamCommands)) return CommandClass::Webcam;
    return CommandClass::Other;
}

bool IsEchoedEvent(std::string_view method) {
    return IsOneOf(method, kEchoedEvents);
}

bool IsOcrJob(const CommandStruct& command) {
    if (command.method != "runCommand" || command.parameters.size() != 1) return IsOneOf(command.method, kOcrJobs);

    const Json::Value& request = command.parameters[0];
    if (request.isString()) return IsOneOf(JsonText(ParseJsonObject(request.asString()), "command"), kOcrJobs);
    return IsOneOf(JsonText(request, "command"), kOcrJobs);
}

bool IsLiveWebcamFrameRequest(const CommandStruct& command) {
    return ImageRequestParameter(command, kOutputTypeParameter) == kLiveStreamType;
}

std::optional<int32_t> RequestedStreamQuality(const CommandStruct& command) {
    return ImageRequestParameter(command, kQualityParameter);
}
