/*
 * Sends JSON commands to a service whose handler table each test supplies through Start, and
 * checks the answers that reach the page. Call sends a command and gives its answer, while Send
 * and Post leave the answer to be fetched with Take. The tests cover how parameters are converted,
 * how a client's error or a thrown exception becomes part of an answer, and how state is kept
 * apart between clients.
 */
#include "test_service.h"

namespace {

using HandlerFrame = DispatchTest;

TEST_F(HandlerFrame, MethodsTakeAndAnswerWhatTheirSignaturesSay) {
    int calls = 0;
    Start({Method("Join", [&](CTwainClient&, std::string_view text, int32_t number, std::optional<bool> flag) {
        ++calls;
        return std::string(text) + std::to_string(number) + (flag ? "+" : "-");
    })});

    // The text "2" is accepted for an integer, and the numeric id and cmdId come back as strings.
    // The third parameter is optional, so leaving it out gives "-".
    Send(R"({"id":1,"cmdId":7,"method":"Join","parameter":["a","2"]})");
    const Sent answer = page.Take();
    EXPECT_EQ(answer.text, R"({"cmdId":"7","id":"1","method":"Join","result":["a2-"]})");
    EXPECT_EQ(answer.headers, R"({"Access-Control-Allow-Origin":"http://site.test"})");
    // The "+" shows that the flag is present, not that it is true. The surplus fourth parameter is
    // ignored, whatever its type.
    EXPECT_EQ(Call("Join", R"(["a",2,false,{}])").Result(), R"(["a2+"])");

    // One parameter where two are required: the count is checked before the type, or the object
    // would be reported instead.
    EXPECT_EQ(Call("Join", "[{}]").text, R"({"cmdId":"","description":"Invalid parameter count.","exception":-2202,)"
                                         R"("id":"1","method":"Join","result":[""]})");
    // A wrong type in a required place, a wrong type in the optional place, and parameters that
    // are not an array.
    for (const char* parameters : {R"(["a",true])", R"(["a",2,[]])", R"({"a":"a","b":2})"}) {
        EXPECT_EQ(Call("Join", parameters).text, R"({"cmdId":"","description":"Invalid parameter type.",)"
                                                 R"("exception":-2201,"id":"1","method":"Join","result":[""]})");
    }
    // Only the two good commands reached the method; the refused ones were stopped before it.
    EXPECT_EQ(calls, 2);
}

TEST_F(HandlerFrame, PropertiesAnswerASetByTheirType) {
    Start({Property("Deviation", &CTwainClient::GetBlankImageMaxStdDev, &CTwainClient::SetBlankImageMaxStdDev),
           Property("Crop", &CTwainClient::GetAutoCropMethod, &CTwainClient::SetAutoCropMethod),
           Property("Cache", &CTwainClient::GetIfAllowLocalCache, &CTwainClient::SetIfAllowLocalCache)});
    // A set answers 1.0, 1 or true according to the property's type, even when it fails, so only
    // the exception tells. The gets that follow show that refused values changed nothing. 0.1
    // comes back as 0.10000000149011612 because it is held as a float and written as a double.
    const struct {
        const char* name;
        const char* parameters;
        const char* result;
        int error;
    } steps[] = {
        {"Deviation", R"(["0.1",9])", "[1.0]", 0},
        {"Deviation", "[true]", "[1.0]", -2201},
        {"Deviation", "[]", "[0.10000000149011612]", 0},
        {"Crop", "[7]", "[1]", -1010},
        {"Crop", "[]", "[0]", 0},
        {"Cache", R"({"a":false})", "[true]", -2201},  // its null would pass for false
        {"Cache", "[]", "[true]", 0},
    };
    for (const auto& [name, parameters, result, error] : steps) {
        const Sent answer = Call(name, parameters);
        EXPECT_EQ(answer.Result(), result) << name << parameters;
        // An answer without an exception gives a null value here, which reads as 0.
        EXPECT_EQ(answer["exception"].asInt(), error) << name << parameters;
    }
}

TEST_F(HandlerFrame, TheClientsErrorReachesThePageUnlessTheHandlerDecides) {
    // Wraps a handler so that it first records an error on the client and then gives the chosen
    // kind of answer.
    const auto failing = [](Answer (*answer)()) {
        return [answer](CommandCall& call) {
            call.client.Fail(ErrorCode::InvalidIndex, ERROR_ACCESS_DENIED);
            return answer();
        };
    };
    Start({{"LoadOpen", failing([] { return CreateResult(-1); })},
           {"LoadSuccess", failing([] { return CreateSuccess(true); })},
           {"LoadList", failing([] {
                return CreateResultList({1, "b"});
            })},
           {"LoadNext", [](CommandCall&) { return CreateRawJsonResult(R"(1, {"a":2})"); }}});

    const Sent open = Call("LoadOpen");
    EXPECT_EQ(open["exception"], -1033);
    EXPECT_EQ(open["description"], "Invalid index.");
    EXPECT_EQ(open["cause"]["code"].asInt(), ERROR_ACCESS_DENIED);
    const Sent success = Call("LoadSuccess");
    // An explicit success holds back the exception, but the cause is still passed on. A result
    // list, below, carries neither.
    EXPECT_TRUE(success["exception"].isNull());
    EXPECT_EQ(success["cause"], open["cause"]);
    EXPECT_EQ(Call("LoadList").text, R"({"cmdId":"","id":"1","method":"LoadList","result":[1,"b"]})");
    EXPECT_EQ(Call("LoadNext").text, R"({"cmdId":"","id":"1","method":"LoadNext","result":[1,{"a":2}]})");
}

// Both are immediate, and so share a thread for certain.
TEST_F(HandlerFrame, AnErrorsTextDoesNotOutliveItsCommand) {
    // With no detail the handler leaves the error's text alone, so any text in its answer comes
    // from elsewhere.
    const auto failWith = [](const char* detail) {
        return [detail](CommandCall& call) {
            if (detail) call.client.SetErrorString(detail);
            return CreateResult(call.client.Fail(ErrorCode::ModuleFailed));
        };
    };
    Start({{"VersionInfo", failWith("The first one's.")}, {"SetCancel", failWith(nullptr)}});

    EXPECT_EQ(Call("VersionInfo")["description"], "The first one's.");
    // If the first command's text were still on the thread, it would appear here in place of the
    // default.
    EXPECT_EQ(Call("SetCancel")["description"], "Unknown error.");
}

TEST_F(HandlerFrame, ExceptionsAndBadInnerCommandsAreAnswered) {
    Start({{"Hungry", [](CommandCall&) -> Answer { throw std::bad_alloc(); }},
           {"Broken", [](CommandCall&) -> Answer { throw std::runtime_error("why"); }},
           Method("Run", [](CommandCall& call, const std::string& name) {
               // The handler issues a second command from within the first, using its parameter as
               // the method's name.
               return call.task.CallFunction(call.command, name, {name});
           })});

    EXPECT_EQ(Call("Hungry")["exception"], -1002);
    const Sent broken = Call("Broken");
    EXPECT_EQ(broken["exception"], -1001);
    EXPECT_EQ(broken["description"], "why");
    // The inner command is refused for its parameters, so the method does not go on calling
    // itself.
    EXPECT_EQ(Call("Run", R"(["Run"])")["exception"], -2201);
    // Method names are case-sensitive: "run" is not "Run".
    EXPECT_EQ(Call("Run", R"(["run"])")["description"], "The method does not exist.");
}

TEST_F(HandlerFrame, StateBelongsToItsClient) {
    struct Counter {
        int value = 0;
    };
    Start({Method("Count", [](CommandCall& call) { return ++call.task.State<Counter>().value; })});

    Call("Count");
    Post("Count", "[]", "2");
    // The second client starts from its own zero and answers 1, and the first one then goes on to
    // 2. A shared counter would give 2 and 3.
    EXPECT_EQ(page.Take().Result(), "[1]");
    EXPECT_EQ(Call("Count").Result(), "[2]");
}

}  // namespace
