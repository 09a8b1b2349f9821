/*
 * Builds answers from values and turns a settled one into the text that is sent. The factories
 * differ in which of code, description and cause they fill in: a field left empty stays open to be
 * settled later, a filled one is fixed. BuildResponseJson then consumes the answer, so it is
 * called once for each.
 */
#include "dispatch/answer.h"

#include "foundation/constants.h"
#include "foundation/error_text.h"
#include "foundation/json.h"
#include "foundation/product.h"

Answer CreateFailure(Json::Value value, ErrorCode code, std::optional<std::string> description) {
    Answer answer = CreateResult(std::move(value));
    answer.code = code;
    answer.description = std::move(description);
    return answer;
}

Answer CreateOutcome(Json::Value value, ErrorCode code, std::string description) {
    // A failure carries only the value in "result" and its text in the description field; success
    // puts three entries in "result": value, description, title.
    if (code != ErrorCode::Success) return CreateFailure(std::move(value), code, std::move(description));
    return CreateSuccess(std::move(value), description, kProductTitle);
}

Answer CreateTypeError(Json::Value value) {
    return CreateFailure(std::move(value), ErrorCode::InvalidParameterType,
                         ErrorMessageConstants::kInvalidParameterType);
}

Answer CreateCountError(Json::Value value) {
    return CreateFailure(std::move(value), ErrorCode::InvalidParameterCount,
                         ErrorMessageConstants::kInvalidParameterCount);
}

Answer CreateResultList(std::vector<Json::Value> values) {
    // The zero cause counts as filled in, unlike an empty one. With no values the array stays
    // null, so "result" is left out.
    Answer answer{.code = ErrorCode::Success, .cause = 0};
    for (Json::Value& value : values) {
        answer.values.append(std::move(value));
    }
    return answer;
}

Answer CreateRawJsonResult(std::string_view json) {
    // The brackets turn a bare list into one JSON array: 1,"a" is parsed as [1,"a"] and gives two
    // values. Empty text gives [], which is not null, so "result" is still written.
    std::optional<Json::Value> list = ParseJsonString('[' + std::string(json) + ']');
    return list ? Answer{.values = std::move(*list)} : CreateResult(json);
}

Answer NoAnswer() {
    return {.kind = Answer::Kind::None};
}

std::string BuildResponseJson(const std::string& clientId, Answer&& answer, const std::optional<std::string>& cmdId) {
    // A string body goes out untouched, so it carries no "cmdId" even when one is given.
    if (answer.body.isString()) return answer.body.asString();
    if (answer.body.isObject()) {
        if (cmdId) answer.body["cmdId"] = *cmdId;
        return SerializeJson(answer.body);
    }

    Json::Value root;
    root["id"] = clientId;
    root[answer.kind == Answer::Kind::Event ? "event" : "method"] = answer.name;
    if (cmdId) root["cmdId"] = *cmdId;
    if (!answer.values.isNull()) root["result"] = std::move(answer.values);

    const ErrorCode code = answer.code.value_or(ErrorCode::Success);
    if (code != ErrorCode::Success || answer.spellsOutSuccess) {
        root["exception"] = answer.writesCodeAsText ? Json::Value(std::to_string(ToInt(code))) : ToInt(code);
        root["description"] = answer.description.value_or("");
    }
    if (const int32_t cause = answer.cause.value_or(0)) root["cause"] = CauseToJson(cause);
    return SerializeJson(root);
}

Json::Value CauseToJson(int32_t subCode) {
    Json::Value cause;
    cause["code"] = subCode;
    cause["message"] = FormatSystemError(subCode);
    return cause;
}
