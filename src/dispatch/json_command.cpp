#include "dispatch/json_command.h"

#include <json/reader.h>

#include <utility>

#include "dispatch/json_converters.h"
#include "dispatch/step_log.h"
#include "foundation/json.h"
#include "foundation/log.h"
#include "foundation/secrets.h"
#include "foundation/string_utils.h"

namespace {

void LogEncoded(const Json::Value& request) {
    if (AreStepsLogged()) LogDebug("Encode url succeed. cmd = [%s].", SerializeJson(request).c_str());
}

// Strictly, else leniently. Null for a text that neither reader takes.
Json::Value ParseRequest(std::string_view text) try {
    std::string errors;
    if (auto root = ParseJsonStrict(text, &errors)) return std::move(*root);

    Json::Value root;
    if (Json::Reader().parse(text.data(), text.data() + text.size(), root, /*collectComments=*/false)) return root;
    LogDebug("Parse json string failed: %s", TextForLog(errors).c_str());
    return {};
} catch (const Json::Exception& nestedTooDeeply) {
    LogDebug("Parse json string failed: %s", nestedTooDeeply.what());
    return {};
}

}  // namespace

JsonCommand::JsonCommand(std::string_view text) {
    if (Json::Value root = ParseRequest(text); root.isObject()) m_root = std::move(root);
}

JsonCommand JsonCommand::Of(Json::Value root) {
    JsonCommand command;
    command.m_root = std::move(root);
    return command;
}

bool JsonCommand::IsScalar(const char* member) const {
    return !m_root[member].isArray() && !m_root[member].isObject();
}

std::string JsonCommand::GetText(const char* member) const {
    return IsScalar(member) ? m_root[member].asString() : std::string();
}

std::string JsonCommand::GetId() const {
    for (const char* member : {"id", "webviewuid", "jobuid"}) {
        if (m_root.isMember(member)) return GetText(member);
    }
    return {};
}

const char* JsonCommand::FindNameMember() const {
    for (const char* member : {"event", "method", "property"}) {
        if (m_root.isMember(member)) return member;
    }
    return nullptr;
}

std::string JsonCommand::GetName() const {
    const char* member = FindNameMember();
    return member ? GetText(member) : std::string();
}

std::optional<std::string> JsonCommand::GetCmdId() const {
    return IsScalar("cmdId") ? std::optional(GetText("cmdId")) : std::nullopt;
}

std::optional<CommandStruct> JsonCommand::ParseCommandStruct() {
    const char* name = FindNameMember();
    std::optional<std::string> cmdId = GetCmdId();
    if (!name || !IsScalar(name) || !cmdId || !IsScalar("ipfrom")) return std::nullopt;

    CommandStruct command{.method = GetName(), .cmdId = std::move(*cmdId), .ipFrom = GetText("ipfrom")};
    if (m_root.isMember("parameter")) {
        Json::Value& list = m_root["parameter"];
        command.parametersMistyped = list.isObject();
        for (Json::Value& value : list) {
            command.parameters.push_back(command.parametersMistyped ? Json::Value() : std::move(value));
        }
    } else if (m_root.isMember("result")) {
        command.parameters.push_back(std::move(m_root["result"]));
    }
    return command;
}

std::map<std::string, std::string> ParseQueryString(std::string_view query) {
    std::map<std::string, std::string> values;
    for (const std::string& field : SplitString(query, '&')) {
        const size_t equals = field.find('=');
        values.emplace(field.substr(0, equals), equals == std::string::npos ? field : field.substr(equals + 1));
    }
    return values;
}

std::optional<Json::Value> ImgUrlToCommand(std::string_view query, const char* method) {
    std::map<std::string, std::string> values = ParseQueryString(query);
    if (values["id"].empty()) {
        Log(LogLevel::Error, "Invalid url: id = [%s], index = [%s].", "", values["index"].c_str());
        return std::nullopt;
    }

    Json::Value request;
    request["id"] = values["id"];
    request["method"] = method;

    // A key that is absent leaves no gap: the later parameters move forward.
    const auto addText = [&](const char* key) {
        if (!values[key].empty()) request["parameter"].append(values[key]);
    };
    addText("index");
    // A value that is no number goes in as its text, for the command to refuse.
    for (const char* key : {"width", "height", "act", values["webcam"].empty() ? "quality" : "webcam", "type"}) {
        if (values[key].empty()) continue;
        const std::optional<int32_t> number = JsonToInt(values[key]);
        request["parameter"].append(number ? Json::Value(*number) : Json::Value(values[key]));
    }
    addText("base64");

    LogEncoded(request);
    return request;
}

Json::Value FileUrlToCommand(const std::string& path) {
    Json::Value request;
    request["id"] = "0";
    request["method"] = "GetFile";
    request["parameter"].append(path);
    LogEncoded(request);
    return request;
}
