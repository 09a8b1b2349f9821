// Choosing and setting up a webcam, its video and its stills.
#include "addons/webcam_manager.h"
#include "client/twain_client.h"
#include "dispatch/command_rows.h"
#include "dispatch/twain_task.h"
#include "foundation/log.h"
#include "handlers/command_families.h"

namespace {

// What is offered, followed by what is current.
template <class T>
CommandRow ChoiceGetter(std::string_view name, std::optional<SWebcamChoice<T>> (CTwainClient::*get)()) {
    return Method(name, [get](CTwainClient& client) {
        Answer answer = {.values = Json::Value(Json::arrayValue)};
        const SWebcamChoice<T> choice = (client.*get)().value_or(SWebcamChoice<T>());
        for (const T& item : choice.offered) {
            answer.values.append(ToJsonValue(item));
        }
        if (!choice.offered.empty()) answer.values.append(ToJsonValue(choice.current));
        return answer;
    });
}

Json::Value DescribeValue(const SWebcamProperty& property) {
    Json::Value json;
    json["current"] = property.current;
    json["auto"] = property.IsAutomatic();
    return json;
}

Json::Value DescribeRange(const SWebcamProperty& property) {
    Json::Value json;
    json["min"] = property.minimum;
    json["max"] = property.maximum;
    json["step"] = property.step;
    json["defaultValue"] = property.defaultValue;
    json["auto"] = property.IsAutomatic();
    return json;
}

// A property that cannot be read is described with zeros, beside the error.
CommandRow PropertyGetter(std::string_view name, WebcamPropertySet set,
                          Json::Value (*describe)(const SWebcamProperty&)) {
    const auto get = [set, describe](CTwainClient& client, int32_t index) {
        return describe(client.GetWebcamProperty(set, index).value_or(SWebcamProperty()));
    };
    return Method(name, get, /*refused=*/"");
}

CommandRow PropertySetter(std::string_view name, WebcamPropertySet set) {
    return Method(name, [set](CTwainClient& client, int32_t index, int32_t value, bool automatic) {
        return client.SetWebcamProperty(set, index, value, automatic);
    });
}

std::optional<VideoAction> ParsePlayVideoAction(const Json::Value& parameter) {
    const std::optional<std::string> text = GetJsonText(parameter);
    if (text == "play" || text == "true") return VideoAction::Play;
    if (text == "stop" || text == "false") return VideoAction::Stop;
    if (text == "pause") return VideoAction::Pause;
    return std::nullopt;
}

Answer PlayVideo(CommandCall& call) {
    const std::vector<Json::Value>& parameters = call.command.parameters;
    if (parameters.empty()) return RefuseParameterCount();
    const std::optional<VideoAction> action = ParsePlayVideoAction(parameters[0]);
    if (!action) {
        Log(LogLevel::Error, "Invalid parameter.");
        return CreateTypeError();
    }

    const std::optional<int32_t> quality = parameters.size() > 1 ? JsonToInt(parameters[1]) : std::nullopt;
    const bool done = call.client.PlayVideo(*action, quality.value_or(CTwainClient::kDefaultFrameQuality));
    if (action == VideoAction::Stop) call.task.Stream().End();
    return CreateResult(done);
}

bool StopCapture(CommandCall& call) {
    const bool stopped = call.client.StopCapture();
    call.task.Stream().End();
    return stopped;
}

bool CaptureImage(CTwainClient& client, bool /*unused*/) {
    return client.CaptureImage();
}

}  // namespace

CommandFamily WebcamCommands() {
    using enum WebcamPropertySet;
    static const CommandRow rows[] = {
        ChoiceGetter("GetWebcamSourceList", &CTwainClient::GetWebcamSourceList),
        Method("SelectWebcam", &CTwainClient::SelectWebcam),
        ChoiceGetter("GetMediaType", &CTwainClient::GetMediaType),
        Method("SetMediaType", &CTwainClient::SetMediaType),
        ChoiceGetter("GetResolution", &CTwainClient::GetWebcamResolution),
        Method("SetResolution", &CTwainClient::SetWebcamResolution),
        ChoiceGetter("GetFrameRate", &CTwainClient::GetFrameRate),
        Method("SetFrameRate", &CTwainClient::SetFrameRate),
        Method("SetVideoRotateMode", &CTwainClient::SetVideoRotateMode),

        PropertyGetter("GetWebcamVideoPropertySetting", Video, DescribeValue),
        PropertyGetter("GetWebcamVideoPropertyMoreSetting", Video, DescribeRange),
        PropertySetter("SetWebcamVideoPropertySetting", Video),
        PropertyGetter("GetWebcamCameraControlSetting", CameraControl, DescribeValue),
        PropertyGetter("GetWebcamCameraControlMoreSetting", CameraControl, DescribeRange),
        PropertySetter("SetWebcamCameraControlPropertySetting", CameraControl),

        Method("CaptureImage", CaptureImage, /*refused=*/true),
        {"PlayVideo", PlayVideo},
        Method("StopCapture", StopCapture),
    };
    return rows;
}
