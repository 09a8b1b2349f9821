// What a command answers or an event reports, and its JSON text.
//
// A handler usually leaves the outcome open. It is settled when the handler has returned, with whatever error its
// calls on the client left for this thread: that is how failures reach the page. The values stand in the answer even
// beside an error, and the client's sub-code becomes its "cause", even beside success.
#pragma once

#include <json/value.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "foundation/error_code.h"
#include "foundation/global_block.h"

struct Answer {
    enum class Kind { Method, Event, None };

    Kind kind = Kind::Method;
    std::string name = {};    // when empty, it is settled as the command's
    Json::Value values = {};  // the array "result"; null leaves the member out
    // Each of these three that is empty is settled from the client.
    std::optional<ErrorCode> code = {};
    std::optional<std::string> description = {};
    std::optional<int32_t> cause = {};
    bool spellsOutSuccess = false;  // "exception" and "description" are written for code 0 too
    bool writesCodeAsText = false;  // "exception" is a decimal text
    GlobalBlock payload = {};       // sent after the text
    std::string contentType = {};   // of the payload
    // Unless it is null, it is sent in place of the usual form: an object with the "cmdId" added, a string as it is.
    Json::Value body = {};
};

// A boolean, a number, an enumerator, a text or JSON as JSON. An empty optional gives its type's zero. The protocol
// has no unsigned number of 16 bits.
template <class T>
Json::Value ToJsonValue(T&& value) {
    using Plain = std::remove_cvref_t<T>;
    if constexpr (requires { value.has_value(); }) {
        return ToJsonValue(std::forward<T>(value).value_or(typename Plain::value_type{}));
    } else if constexpr (std::is_enum_v<Plain>) {
        return ToJsonValue(ToInt(value));
    } else if constexpr (std::is_same_v<Plain, uint16_t>) {
        return ToJsonValue(static_cast<int16_t>(value));
    } else if constexpr (std::is_integral_v<Plain> && !std::is_same_v<Plain, bool>) {
        return std::conditional_t<std::is_signed_v<Plain>, Json::Int64, Json::UInt64>{value};
    } else if constexpr (std::is_convertible_v<T, std::string_view>) {
        const std::string_view text = value;
        return text.empty() ? Json::Value("") : Json::Value(text.data(), text.data() + text.size());
    } else {
        return Json::Value(std::forward<T>(value));
    }
}

// The values, with the outcome left open.
template <class... Values>
Answer CreateResult(Values&&... values) {
    Answer answer;
    (answer.values.append(ToJsonValue(std::forward<Values>(values))), ...);
    return answer;
}

// Success, whatever the client has recorded.
template <class... Values>
Answer CreateSuccess(Values&&... values) {
    Answer answer = CreateResult(std::forward<Values>(values)...);
    answer.code = ErrorCode::Success;
    return answer;
}

// Without a description, the client's text for the code is taken.
Answer CreateFailure(Json::Value value, ErrorCode code, std::optional<std::string> description = {});
// The same for a code that may be success. Its description then follows the value, and the product's title follows
// that.
Answer CreateOutcome(Json::Value value, ErrorCode code, std::string description);
// "Invalid parameter type." and "Invalid parameter count.". These log nothing; those of parameters.h do.
Answer CreateTypeError(Json::Value value = false);
Answer CreateCountError(Json::Value value = false);

// Success without a "cause".
Answer CreateResultList(std::vector<Json::Value> values);

// The values are those that `json` lists: none, one, or several with commas between them. A text that is no such list
// stands as one string. The outcome is left open.
Answer CreateRawJsonResult(std::string_view json);

// Nothing is sent.
Answer NoAnswer();

// The text of a settled answer. Only the answers that no task gives lack a "cmdId".
std::string BuildResponseJson(const std::string& clientId, Answer&& answer, const std::optional<std::string>& cmdId);

// A system error as {"code", "message"}.
Json::Value CauseToJson(int32_t subCode);
