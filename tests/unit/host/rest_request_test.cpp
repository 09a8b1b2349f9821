#include "host/rest_request.h"

#include <gtest/gtest.h>

#include "foundation/base64.h"
#include "foundation/cipher.h"
#include "foundation/files.h"
#include "foundation/json.h"
#include "support/temp_folder.h"

namespace {

using namespace std::string_literals;

SRequest Form(std::string body) {
    return {.method = "POST",
            .target = "/api/x?insertPos=1&a=b%20c",
            .headers = {{"Host", "localhost:1"}, {"content-type", "multipart/form-data; boundary=\"B\""}},
            .body = std::move(body)};
}

TEST(RestRequest, HeadersGetTheLibrarysSpellingAndTheServerOriginCannotBeForged) {
    const CRestRequest rest({.method = "PATCH",
                             .target = "/api/server",
                             .headers = {{"Host", "localhost:1"},
                                         {"kvt-api-key", "k"},
                                         {"authorization", "bearer t"},
                                         {"Kvt-Server-Origin", "http://elsewhere"}}},
                            "");
    EXPECT_EQ(rest.Text(), R"(["/api/server",4,{"Authorization":"t","Host":"localhost:1","KVT-API-KEY":"k",)"
                           R"("KVT-SERVER-ORIGIN":"http://localhost:1"},{}])");
    EXPECT_EQ(rest.Content(), "");
}

TEST(RestRequest, TheFileOfAFormComesFirstAndItsFieldsJoinTheQuery) {
    const CRestRequest rest(Form("--B\r\nContent-Disposition: form-data; name=insertPos\r\n\r\n0\r\n"
                                 "--B\r\nContent-Disposition: form-data; filename=\"a;b.png\"; name=\"f\"\r\n"
                                 "Content-Type: image/png\r\n\r\n\0\r\n--\r\n--B--\r\n"s),
                            "");
    EXPECT_EQ(SerializeJson((*ParseJsonStrict(rest.Text()))[3]), R"({"a":"b c","insertPos":"0"})");
    EXPECT_EQ(rest.Content(), R"([{"content":"AA0KLS0=","ctype":"image/png","filename":"a;b.png","isBase64":true,)"
                              R"("name":"f"},{"content":"0","ctype":"","filename":"","isBase64":false,)"
                              R"("name":"insertPos"}])");
}

TEST(RestRequest, AFormThatIsCutShortAnywhereIsMalformed) {
    const std::string whole = "--B\r\nContent-Disposition: form-data; name=a\r\n\r\nvalue\r\n--B--";
    ASSERT_EQ(CRestRequest(Form(whole), "").GetStatus(), CRestRequest::Status::Ok);
    for (size_t length = 1; length < whole.size(); ++length) {
        EXPECT_EQ(CRestRequest(Form(whole.substr(0, length)), "").GetStatus(), CRestRequest::Status::MalformedBody)
            << length;
    }
}

// Sizes on either side of the steps in which the host enciphers, and of the cipher's tail rule.
TEST(RestRequest, ALargeBodyTravelsAsAnEncipheredFileThatEndsWithTheRequest) {
    const TempFolder folder;
    for (const size_t size :
         {(size_t{1} << 20) + 7, (size_t{4} << 20) + 15, (size_t{4} << 20) + 16, (size_t{9} << 20) + 100}) {
        std::string body(size, 'x');
        for (size_t i = 0; i < body.size(); i += 4093)
            body[i] = static_cast<char>(i / 4093);
        std::string path;
        {
            const CRestRequest rest({.method = "POST", .target = "/api/x", .body = body}, folder / "parts");
            const Json::Value part = (*ParseJsonStrict(rest.Content()))[0];
            ASSERT_TRUE(part["isFile"].asBool()) << size;
            path = part["content"].asString();

            GlobalBlock bytes = ReadFileToGlobal(path);
            EXPECT_NE(AsText(bytes), body);
            const auto tweak = ValueAt<CipherTweak>(Base64DecodeToBlock(part["iv"].asString()));
            ASSERT_TRUE(AesXtsDecrypt(bytes, bytes, Base64DecodeToBlock(part["key"].asString()), tweak.value()));
            EXPECT_TRUE(AsText(bytes) == body) << size;
        }
        EXPECT_FALSE(IsExistingFile(path));
    }
}

}  // namespace
