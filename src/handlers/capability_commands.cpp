// Any capability of the open source: many at once as JSON, or step by step through the client's work area.
#include "client/twain_client.h"
#include "dispatch/command_rows.h"
#include "foundation/json.h"
#include "handlers/capability_json.h"
#include "handlers/command_families.h"
#include "handlers/device_selection.h"
#include "handlers/frame_parameters.h"

namespace {

using Client = CTwainClient;

constexpr size_t kMaxJsonParameters = 2;  // what to get or set, and the device

Answer GetCapabilities(CommandCall& call) {
    ParameterReader read(call.command, 0, kMaxJsonParameters);
    const auto ids = read.Get<Json::Value>(0);
    const std::optional<Json::Value> device = UnwrapJsonText(read.Get<Json::Value>(1));
    if (read.Failed()) return read.Refusal("");
    if (!device) return RefuseParameterType("");
    return CreateResult(GetCapabilitiesForDevice(call, *device, ids.isArray() ? ids : Json::Value()));
}

Answer SetCapabilities(CommandCall& call) {
    const std::vector<Json::Value>& parameters = call.command.parameters;
    if (parameters.empty() || parameters.size() > kMaxJsonParameters) return RefuseParameterCount();
    std::optional<Json::Value> device = Json::Value();
    if (parameters.size() > 1) {
        const Json::Value& named = parameters[1];
        device = named.isObject() || named.isString() ? UnwrapJsonText(named) : std::nullopt;
    }
    if (!device || !parameters[0].isObject()) return RefuseParameterType();

    const SCapabilityResult result = SetCapabilitiesForDevice(call, *device, parameters[0]);
    return {.values = result.answer.isNull() ? Json::Value(Json::objectValue) : result.answer,
            .code = result.code,
            .description = result.message,
            .cause = 0,
            .spellsOutSuccess = true,
            .writesCodeAsText = true};
}

Answer CapSetFrame(CommandCall& call) {
    ParameterReader read(call.command);
    const auto index = read.Get<uint16_t>(0);
    return CallWithFrame(read, 1, [&](const SFrame& frame) { return call.client.CapSetFrame(index, frame); });
}

CommandRow FrameSide(std::string_view name, float (Client::*get)(int32_t)) {
    return Method(name, [get](Client& client, uint16_t index) { return (client.*get)(index); });
}

}  // namespace

CommandFamily CapabilityCommands() {
    static const CommandRow rows[] = {
        {"GetCapabilities", GetCapabilities},
        {"SetCapabilities", SetCapabilities},

        // Between the work area and the source
        Method("CapGet", &Client::CapGet),
        Method("CapGetCurrent", &Client::CapGetCurrent),
        Method("CapGetDefault", &Client::CapGetDefault),
        Method("CapGetHelp", &Client::CapGetHelp),
        Method("CapGetLabel", &Client::CapGetLabel),
        Method("CapGetLabels", &Client::CapGetLabels),
        Method("CapIfSupported", [](Client& client, int32_t mask) { return client.CapIfSupported(mask); }),
        Method("CapSet", &Client::CapSetRouted),
        Method("CapReset", &Client::CapReSet),

        // The container
        IntProperty("Capability", &Client::GetCapability, &Client::SetCapability),
        IntProperty("CapType", &Client::GetCapType, &Client::SetCapType),
        Property("CapValueType", &Client::GetCapValueType, &Client::SetCapValueType),

        // One value
        Property("CapValue", &Client::GetCapValue, &Client::SetCapValue),
        Property("CapValueString", &Client::GetCapValueString, &Client::SetCapValueString),

        // A range
        Property("CapCurrentValue", &Client::GetCapCurrentValue, &Client::SetCapCurrentValue),
        Property("CapMinValue", &Client::GetCapMinValue, &Client::SetCapMinValue),
        Property("CapMaxValue", &Client::GetCapMaxValue, &Client::SetCapMaxValue),
        Property("CapStepSize", &Client::GetCapStepSize, &Client::SetCapStepSize),
        Method("CapDefaultValue", &Client::GetCapDefaultValue),

        // An enumeration or an array
        IntProperty("CapNumItems", &Client::GetCapNumItems, &Client::SetCapNumItems),
        IntProperty("CapCurrentIndex", &Client::GetCapCurrentIndex, &Client::SetCapCurrentIndex),
        IntProperty("CapDefaultIndex", &Client::GetCapDefaultIndex),
        Method("GetCapItems", &Client::GetCapItems),
        Method("SetCapItems",
               [](Client& client, int32_t index, double value) {
                   client.SetCapItems(index, value);
                   return 0.0;
               }),
        Method("GetCapItemsString", &Client::GetCapItemsString),
        Method("SetCapItemsString",
               [](Client& client, int32_t index, std::string text) {
                   client.SetCapItemsString(index, text);
                   return text;
               }),

        // Frames
        FrameSide("CapGetFrameLeft", &Client::CapGetFrameLeft),
        FrameSide("CapGetFrameTop", &Client::CapGetFrameTop),
        FrameSide("CapGetFrameRight", &Client::CapGetFrameRight),
        FrameSide("CapGetFrameBottom", &Client::CapGetFrameBottom),
        {"CapSetFrame", CapSetFrame},
    };
    return rows;
}
