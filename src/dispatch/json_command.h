// The text of a request, parsed once, and the requests that the HTTP prefix routes stand for.
#pragma once

#include <json/value.h>

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "dispatch/command.h"

// A text that is no JSON object reads as a request without members, and an array or an object where a text is expected
// as an empty text.
class JsonCommand {
public:
    // Comments, and whatever follows the root value, are tolerated.
    explicit JsonCommand(std::string_view text);
    static JsonCommand Of(Json::Value root);

    // From "id", "webviewuid" or "jobuid".
    std::string GetId() const;
    // From "event", "method" or "property".
    std::string GetName() const;
    // As an answer carries it: empty when absent, and nothing when it is an array or an object, which cannot be read.
    std::optional<std::string> GetCmdId() const;

    // Moves the parameters out. Nothing for a request that names no command, or has a member of the wrong shape.
    std::optional<CommandStruct> ParseCommandStruct();

private:
    JsonCommand() = default;

    const char* FindNameMember() const;
    bool IsScalar(const char* member) const;
    std::string GetText(const char* member) const;

    Json::Value m_root;
};

// Nothing is decoded. Of a repeated key the first value holds, and a field without "=" is its own value.
std::map<std::string, std::string> ParseQueryString(std::string_view query);

// The request for a query of "/img?" or "/upload?". Nothing when it names no client.
std::optional<Json::Value> ImgUrlToCommand(std::string_view query, const char* method);
Json::Value FileUrlToCommand(const std::string& path);
