/*
 * Follows a REST request from the host's JSON array to its answer: finding the route and session,
 * reading the query, sending a single reply and taking the body's parts. Parse builds the array
 * for the two parsing tests; the others make a RestRequest or an UploadFieldList directly.
 */
#include "rest/request.h"

#include <gmock/gmock.h>

#include "foundation/base64.h"
#include "foundation/cipher.h"
#include "foundation/files.h"
#include "foundation/json.h"
#include "support/service_home.h"

namespace {

using testing::ElementsAre;

// The array is positional: URL, method number, then two objects that stay empty here.
SRestfulAPIRequest Parse(HttpMethod method, const std::string& url) {
    Json::Value array;
    array.append(url);
    array.append(ToInt(method));
    array.append(Json::objectValue);
    array.append(Json::objectValue);
    return ParseRestRequest(array);
}

TEST(RestRequestParsing, FindsTheRouteAndTheSessionOfAPath) {
    const ServiceHome home;
    const struct {
        HttpMethod method;
        const char* url;
        RouteId route;
        // Empty also where a route is found but has no session: the abc of a token's path is not a
        // uid.
        const char* uid;
    } cases[] = {
        {HttpMethod::Get, "/api/auth/tokens/abc", RouteId::GetToken, ""},
        {HttpMethod::Delete, "/KVTAPI/ScanJobs/ab-12?x=/y", RouteId::DeleteJob, "ab-12"},
        {HttpMethod::Post, "/api/app/webviews/w1/scripts/s1", RouteId::SetScriptResult, "w1"},
        {HttpMethod::Post, "/api/process/read_it-2", RouteId::RunProcess, ""},
        {HttpMethod::Get, "/api/device/scanners/jobs/a_b", RouteId::None, ""},
        {HttpMethod::Get, "/api/device/scanners/jobs//content", RouteId::None, ""},
        {HttpMethod::Get, "/api/device/scanners/jobs/../content", RouteId::None, ""},
        {HttpMethod::Get, "/api/Server", RouteId::None, ""},
        {HttpMethod{7}, "/api/server", RouteId::None, ""},
    };
    // The query is cut off before the path is split, so ab-12?x=/y yields the uid ab-12. An empty
    // segment, a dot-dot segment and an unknown method number each end in no route and no uid.
    for (const auto& [method, url, route, uid] : cases) {
        const SRestfulAPIRequest request = Parse(method, url);
        EXPECT_EQ(request.routeId, route) << url;
        EXPECT_EQ(request.uid, uid) << url;
    }
}

TEST(RestRequestParsing, ReadsTheQueryUpToItsFirstFault) {
    const ServiceHome home;
    const struct {
        std::string query;
        // Each name holds a list with the latest value first. With 30 and then 40 the list starts
        // with 40, which is also the one that sets the timeout.
        const char* values;
        uint32_t timeoutMs;
    } cases[] = {
        {"timeout=30&timeout=40", R"({"timeout":["40","30"]})", 40'000},
        {"a%20=1+2&b", R"({"a ":["1 2"],"b":[""]})", 0},
        {"timeout=abc", R"({"timeout":["abc"]})", 0},
        {"timeout=30&a=1=2&b=3", R"({"timeout":["30"]})", 0},
        {"timeout=4294968", R"({"timeout":["4294968"]})", 4'294'967'000},  // it would wrap to less than a second
    };
    for (const auto& [query, values, timeoutMs] : cases) {
        const SRestfulAPIRequest request = Parse(HttpMethod::Get, "/api/device/scanners?" + query);
        // A faulty query does not refuse the request. In timeout=30&a=1=2&b=3 the second equals
        // sign is the fault: the timeout stays in the query, a and b are missing, and timeoutMs
        // remains 0.
        EXPECT_FALSE(request.refusal);
        EXPECT_THAT(request.pathSegments, ElementsAre("device", "scanners"));
        EXPECT_EQ(SerializeJson(request.query), values);
        // 4294968 seconds are 4,294,968,000 ms, 704 more than 32 bits can count, so the result
        // stops at 4,294,967,000, the last whole second that fits.
        EXPECT_EQ(request.timeoutMs, timeoutMs) << query;
    }
}

TEST(RestRequestAnswering, SendsExactlyOneReply) {
    // Being static, it can be used by a lambda that captures nothing, as one must to become a
    // function pointer. It outlives a run of the test, hence the clear.
    static std::vector<std::string> sent;  // the host's entry is a plain function
    sent.clear();
    const HostConnection host{.send = [](uint32_t, uint64_t, const char* text, const void*, uint32_t, const char*) {
        sent.push_back(text);
        return kSent;
    }};
    {
        RestRequest answered({}, host, Json::arrayValue);
        // NoReply sends nothing and does not use up the reply: the error after it goes out, and
        // the timeout after that is turned down.
        EXPECT_FALSE(answered.Answer(NoReply()));
        EXPECT_TRUE(answered.Answer(ErrorReply(HttpStatus::Conflict, ErrorCode{11})));
        EXPECT_FALSE(answered.Answer(TimeoutReply()));
        // Never answered, so its end at the closing brace sends the cancellation. The block must
        // close before the replies are compared.
        const RestRequest forgotten({.apiVersion = ApiVersion::Legacy}, host, Json::arrayValue);
    }
    EXPECT_THAT(sent, ElementsAre(R"({"code":-1011,"message":"Operation out of expected sequence.","statusCode":409})",
                                  "User cancelled the operation."));
}

TEST(RestBodyParts, DropsWhatCannotBeReadAndDeletesOnlyEncipheredFiles) {
    const ServiceHome home;
    const CipherKey key = MakeCipherKey("a key whose two halves differ");
    const CipherTweak tweak = {1};
    const std::string plain(100, 'p');
    std::string enciphered = plain;
    ASSERT_TRUE(AesXtsEncrypt(AsBytes(plain), AsMutableBytes(enciphered), key, tweak));

    // Bad Base64 and the bare 7 are dropped. The string "true" is not the boolean, so that part
    // keeps YWJj undecoded, where the one before it becomes abc.
    Json::Value parts = *ParseJsonStrict(R"([{"isBase64": true, "content": "no base64!", "name": "dropped"},
                                             {"isBase64": true, "content": "YWJj", "name": "first"},
                                             {"isBase64": "true", "content": "YWJj"}, 7])");
    const auto addFile = [&](const char* name, std::string_view content, ByteView keyBytes, ByteView tweakBytes) {
        WriteBufferToFile(home.Path(name), AsBytes(content));
        Json::Value& part = parts.append(Json::objectValue);
        part["isFile"] = true;
        part["content"] = home.Path(name);
        part["key"] = Base64Encode(keyBytes);
        part["iv"] = Base64Encode(tweakBytes);
    };
    // The tweak's bytes take the place of the key here.
    addFile("short key", enciphered, tweak, tweak);
    addFile("short file", "tiny", key, tweak);
    addFile("sound", enciphered, key, tweak);
    // With no key the file is not deciphered: the content stays its path, and the file is kept.
    addFile("plain", plain, {}, {});

    const UploadFieldList list(parts);
    std::vector<std::string> contents;
    for (size_t index = 0; index < list.Count(); ++index) {
        contents.push_back(list.GetField(index).content);
    }
    // Of the two files that cannot be deciphered, one is dropped and the other leaves an empty
    // content; the sound one comes out as its plain text.
    EXPECT_THAT(contents, ElementsAre("abc", "YWJj", "", plain, home.Path("plain")));
    EXPECT_EQ(list.GetField(0).name, "first");
    EXPECT_TRUE(list.HasBinaryPart());
    for (const std::string name : {"short key", "short file", "sound", "plain"}) {
        EXPECT_EQ(IsExistingFile(home.Path(name)), name == "plain") << name;
    }
}

}  // namespace
