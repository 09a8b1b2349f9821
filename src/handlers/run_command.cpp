#include "handlers/run_command.h"

#include <algorithm>

#include "client/twain_client.h"
#include "dispatch/parameters.h"
#include "foundation/json.h"
#include "foundation/json_members.h"
#include "foundation/string_utils.h"
#include "handlers/answer_forms.h"
#include "handlers/device_selection.h"
#include "handlers/inner_commands.h"

namespace {

int32_t NumberOr(const Json::Value& parameters, const char* name, int32_t fallback = -1) {
    const Json::Value& value = JsonMember(parameters, name);
    return value.isNumeric() ? JsonToInt(value).value_or(fallback) : fallback;
}

// As the image-processing module takes it.
std::string DescribeThresholding(const Json::Value& parameters) {
    constexpr int32_t kDefaultBlockSize = 15;
    constexpr int32_t kDefaultConstant = 25;
    if (JsonText(parameters, "method") != "adaptiveThreshold") {
        return FormatString("0;%d", NumberOr(parameters, "threshold"));
    }
    return FormatString("1;%d;%d;%d", JsonText(parameters, "adaptiveMethod") == "gaussian" ? 1 : 0,
                        NumberOr(parameters, "blockSize", kDefaultBlockSize),
                        NumberOr(parameters, "constValue", kDefaultConstant));
}

Answer ConvertToBW(CommandCall& call, const Json::Value& parameters) {
    const int32_t image = NumberOr(parameters, "index");
    return CreateResult(call.client.ConvertToBWWithModule(image, DescribeThresholding(parameters)));
}

Answer GetImageRegion(CommandCall& call, const Json::Value& parameters) {
    constexpr int32_t kBestQuality = 100;
    const int32_t image = NumberOr(parameters, "index");
    const RECT region{NumberOr(parameters, "left"), NumberOr(parameters, "top"), NumberOr(parameters, "right"),
                      NumberOr(parameters, "bottom")};
    const auto type = static_cast<ImageFileType>(NumberOr(parameters, "imageType", ToInt(ImageFileType::Jpeg)));
    const int32_t quality = std::min(NumberOr(parameters, "quality", call.client.GetJPEGQuality()), kBestQuality);
    if (std::min<LONG>({image, region.left, region.top, region.right, region.bottom, quality}) < 0 ||
        (type != ImageFileType::Jpeg && type != ImageFileType::Png)) {
        return RefuseParameterType("");
    }

    GlobalBlock file = call.client.GetSelectedAreaData({image, region}, type, static_cast<uint16_t>(quality));
    return file ? CreatePayloadAnswer("", std::move(file)) : CreateResult(false);
}

Answer GetDeviceStatus(CommandCall& call, const Json::Value& device) {
    if (!JsonMember(device, "deviceInfo").isObject() || !device["deviceType"].isNumeric()) return CreateTypeError("");
    const DeviceType type = GetJsonDeviceType(device);
    if (!IsNetworkType(type) || !call.client.GetIfAllowScannerAccess()) return CreateResult("");

    NetworkScanners scanners = NetworkScannersOf(call);
    if (type == DeviceType::WifiDirect && !scanners.ConnectWifiDirectDevice(GetDeviceUuid(device))) {
        call.client.SetErrorCode(ErrorCode::SourceNotFound);
        return CreateResult("");
    }
    return CreateResult(scanners.AskDevice("getStatus", device["deviceInfo"]));
}

// Positions cannot be skipped, so the list ends before the first that is missing.
Answer IsBlankImage(CommandCall& call, const Json::Value& parameters) {
    std::vector<Json::Value> positional;
    const auto append = [&](const char* name) {
        if (!parameters.isObject() || !parameters.isMember(name)) return false;
        positional.push_back(parameters[name]);
        return true;
    };
    if (append("index") && (append("minBlockHeight") || append("minHeight")) &&
        (append("maxBlockHeight") || append("maxHeight"))) {
        append("blockType");
    }
    return RunCommandByName(call, "IsBlankImage2", std::move(positional));
}

Answer SetAppIdentity(CommandCall& call, const Json::Value& parameters) {
    call.client.SetIdentityJson(SerializeJson(parameters));
    return CreateResult(true);
}

Answer SetProperties(CommandCall& call, const Json::Value& parameters) {
    const Json::Value& policy = JsonMember(parameters, "fileExtensionPolicy");
    if (policy.isString()) call.client.SetFileExtensionPolicy(policy.asString());
    return CreateResult(true);
}

Answer Perspective(CommandCall& call, const Json::Value& parameters) {
    const int32_t image = JsonInt(parameters, "index", kNoImage);
    const Json::Value& quad = JsonMember(parameters, "quad");
    Quadrilateral corners;
    if (image < 0 || !quad.isArray() || quad.size() != corners.size() ||
        !std::all_of(quad.begin(), quad.end(), std::mem_fn(&Json::Value::isInt))) {
        return CreateTypeError();
    }
    std::transform(quad.begin(), quad.end(), corners.begin(), std::mem_fn(&Json::Value::asInt));
    return CreateResult(call.client.Perspective(image, corners));
}

Answer GetConfiguration(CommandCall& call, const Json::Value& properties) {
    if (!properties.isObject()) return RefuseParameterType();
    Json::Value values(Json::objectValue);
    for (const std::string& name : properties.getMemberNames()) {
        const Json::Value result = RunCommandByName(call, name).values;
        values[name] = result.isNull() ? "" : result.isArray() ? result[0] : result;
    }
    return CreateResultList({std::move(values)});
}

Answer SetConfiguration(CommandCall& call, const Json::Value& properties) {
    if (!properties.isObject()) return RefuseParameterType();
    for (const std::string& name : properties.getMemberNames()) {
        RunCommandByName(call, name, SpreadParameters(properties[name]));
    }
    return CreateResult(true);
}

struct SSubCommand {
    std::string_view name;
    Answer (*run)(CommandCall& call, const Json::Value& parameters);
};

constexpr SSubCommand kSubCommands[] = {
    {"convertToBW", ConvertToBW},
    {"getImage", GetImageRegion},
    {"getDeviceStatus", GetDeviceStatus},
    {"isBlankImage", IsBlankImage},
    {"internalTm", [](CommandCall&, const Json::Value&) { return CreateTypeError(""); }},
    {"setAppIdentity", SetAppIdentity},
    {"setProperties", SetProperties},
    {"perspective", Perspective},
    {"getConfiguration", GetConfiguration},
    {"setConfiguration", SetConfiguration},
};

Json::Value ReadParameters(const Json::Value& request) {
    std::optional<Json::Value> parameters =
        UnwrapJsonText(request[request.isMember("parameter") ? "parameter" : "parameters"]);
    return parameters && !parameters->empty() ? std::move(*parameters) : Json::objectValue;
}

}  // namespace

Answer RunCommand(CommandCall& call) {
    if (const ParameterReader read(call.command, 1, 1); read.Failed()) return read.Refusal("");
    const std::optional<Json::Value> request = UnwrapJsonText(call.command.parameters.front());
    if (!request || !request->isObject()) return RefuseParameterType("");

    const std::string name = JsonText(*request, "command");
    const Json::Value parameters = ReadParameters(*request);
    const auto own = std::ranges::find(kSubCommands, name, &SSubCommand::name);
    if (own != std::end(kSubCommands)) return own->run(call, parameters);
    return RunCommandByName(call, name == "IsBlankImage" ? "IsBlankImage2" : name, SpreadParameters(parameters));
}
