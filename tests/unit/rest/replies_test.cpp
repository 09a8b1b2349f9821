/*
 * Checks how FormatReply turns a RestReply into the text and headers that the host gets, for both
 * API versions. Each row names a reply, a version and the content type expected, which TypeOf digs
 * out of the headers' JSON.
 */
#include "rest/replies.h"

#include <gtest/gtest.h>

#include "foundation/json.h"

namespace {

// The type that the host is told to send, or none.
std::string TypeOf(const HostReply& reply) {
    // Headers that do not parse count as an empty object, so they show up as a missing type and
    // not as a crash.
    const Json::Value headers = ParseJsonString(reply.headersJson).value_or(Json::objectValue);
    const std::string type = headers.get("Content-Type", "").asString();
    // No-Content is a marker, not a type, and is treated like an absent one.
    return type == "No-Content" ? "" : type;
}

TEST(RestReplies, AnEmptyBodyHasNoTypeAndAJsonTypeHasJson) {
    const struct {
        RestReply reply;
        ApiVersion version;
        const char* type;
        // Null leaves the exact text unchecked; the type is still compared.
        const char* text;
    } cases[] = {
        {EmptyReply(HttpStatus::Ok), ApiVersion::Legacy, "", ""},
        {EmptyReply(HttpStatus::Ok), ApiVersion::Current, "", ""},
        {EmptyReply(), ApiVersion::Current, "", ""},
        {JsonReply(Json::objectValue), ApiVersion::Legacy, "application/json", "{}"},
        {TextReply("uid", "text/plain", HttpStatus::Created), ApiVersion::Legacy, "text/plain", "uid"},
        {ErrorReply(HttpStatus::BadRequest, ErrorCode::InvalidParameter), ApiVersion::Legacy, "text/plain",
         "The parameter is not valid."},
        {ErrorReply(HttpStatus::Unauthorized, ErrorCode::TokenInvalid), ApiVersion::Legacy, "application/json",
         nullptr},
        {ErrorReply(HttpStatus::Forbidden, ErrorCode::OriginMismatch), ApiVersion::Legacy, "application/json", nullptr},
        {ErrorReply(HttpStatus::Locked, ErrorCode::ServiceLocked), ApiVersion::Legacy, "application/json", nullptr},
        {ErrorReply(HttpStatus::Gone, ErrorCode::UserCancelled), ApiVersion::Legacy, "application/json", nullptr},
        {ErrorReply(HttpStatus::Unauthorized, ErrorCode::TokenInvalid), ApiVersion::Current, "application/json",
         nullptr},
    };
    // In the Legacy rows InvalidParameter goes out as a plain sentence, while the other errors are
    // JSON.
    for (const auto& [reply, version, type, text] : cases) {
        const HostReply formatted = FormatReply(reply, version);
        EXPECT_EQ(TypeOf(formatted), type) << formatted.headersJson;
        if (text) {
            EXPECT_EQ(formatted.text, text);
        }
        // Catches the rows without an expected text too: whatever is called JSON has to parse.
        if (TypeOf(formatted) == "application/json") {
            EXPECT_TRUE(ParseJsonString(formatted.text, JsonErrors::Quiet)) << formatted.text;
        }
    }
}

}  // namespace
