/*
 * Sends URLs and bodies through Fetch into the router and checks the reply that the `http` peer
 * recorded. The commands only echo what reached them, so a reply shows how the router turned a URL
 * into a client id, parameters, an event flag and a body. A request written as a JSON array goes
 * to a fake front, whose decision is answered at once, handed to its external handler or turned
 * into a command for a task. The later tests cover live streams and the removal of stored site
 * decisions, which depends on the connection's origin and on a token.
 */
#include "test_service.h"

#include "foundation/url.h"
#include "service/access_token.h"
#include "service/authorization_store.h"
#include "service/connection.h"
#include "service/token_store.h"

namespace {

// Answers with all that reached it.
CommandRow Mirror(std::string_view name) {
    // The result holds the parameters with the event flag appended, so an expected list such as
    // ["0","3x",1,true] ends in the flag and not in a parameter. The body is moved out of the
    // command, which must not be read for it afterwards.
    return {name, [](CommandCall& call) {
                Answer answer = CreateResultList(call.command.parameters);
                answer.values.append(call.command.eventsAllowed);
                answer.payload = std::move(call.command.body);
                answer.contentType = "text/plain";
                return answer;
            }};
}

// Decides by the first element of the request array alone, so that a test picks the router's path
// by the text it puts there.
class FakeRest : public IRestFront {
public:
    // Overrides the handling of commands as a whole, so no row of the command map is needed: it
    // echoes the parameters under the name that the front put into its decision.
    struct Task : TwainTask {
        using TwainTask::TwainTask;

        bool HandleCommand(ProtocolParam message) override {
            Answer seen = CreateResultList(message.command.parameters);
            // The cast must name the exact type that was stored. The literals in
            // HandleRestfulRequest decay to const char*, and std::any_cast throws for another
            // type, even std::string.
            seen.name = std::any_cast<const char*>(message.restRequest);
            return SendBackToHost(message.connection, BuildResponseJson(GetId(), std::move(seen), {}));
        }
    };

    // A decision without a client id, as for "/new", leads to a new task, while one with an id is
    // meant for the session of that id. Text that matches none of the fixed forms is taken as an
    // id and looked up, which lets a test ask whether a session is live.
    RestDecision HandleRestfulRequest(const Json::Value& request, const ClientLookup& findClient) override {
        if (request[0] == "/new") return {.request = "parsed"};
        if (request[0] == "/plug-in") return {.kind = RestDecision::Kind::External};
        // As the front finds a session, which may close before its request reaches the registry.
        if (const std::string url = request[0].asString(); url.starts_with("/session/")) {
            // The prefix "/session/" has nine characters, so "/session/abc" gives "abc". The id is
            // passed on without a lookup, so the router itself has to notice that no such client
            // exists.
            return {.clientId = url.substr(9), .request = "found"};
        }
        const bool live = findClient(request[0].asString()) == ClientPresence::Live;
        return {.kind = RestDecision::Kind::Answered, .answer = live ? "live" : "unknown", .headersJson = "{}"};
    }

    // Tells a session that has closed from one that was not known, so the text of the answer shows
    // which presence the router passed in.
    RestDecision RefuseAbsentSession(ClientPresence presence) override {
        const bool closed = presence == ClientPresence::Closed;
        return {
            .kind = RestDecision::Kind::Answered, .answer = closed ? "gone" : "no such session", .headersJson = "{}"};
    }

    std::unique_ptr<TwainTask> MakeTask(const std::string& id, OriginLookup) override {
        return std::make_unique<Task>(id, TaskKind::Rest, m_commands);
    }

    int32_t ProcessExternalRequest(const HostConnection& to, const Json::Value&, std::string_view content) override {
        return SendBackToHost(to, "external " + std::string(content));
    }

    void CancelAllHttpModuleRequests() override {}
    void DestroyHttpModule() override {}

private:
    const TwainTaskCommandMap m_commands{{}};
};

// A base of its own, because bases are built in the order they are listed and destroyed in
// reverse: `rest` exists before Start hands its address to the registry, and outlives the registry
// that ~DispatchTest resets.
struct WithRest {
    FakeRest rest;
};

class Router : protected WithRest, public DispatchTest {
protected:
    Router() {
        Start(
            {Mirror("GetImageByIndex"), Mirror("UploadFormData"), Mirror("GetFile"), Mirror("recognize"), Mirror("M")},
            &rest);
    }
};

TEST_F(Router, PrefixRoutesBecomeCommands) {
    // In the first row `id` picks the client and is no parameter. The others follow the route's
    // order and not the URL's: index "0", width "3x", which stays a text as it is no number, then
    // height 1; the second index=9 is ignored. "/file" decodes its path, with "+" as a blank,
    // while "/upload" leaves "%20" as it is. "/fa/" splits its content at the first empty line
    // only, so the body keeps the later one.
    const struct {
        const char* url;
        const char* content;
        const char* method;
        const char* result;
        const char* body;
    } cases[] = {
        {"/kvt/KVTC_19400410/img?id=5&height=1&index=0&width=3x&index=9", "", "GetImageByIndex", R"(["0","3x",1,true])",
         ""},
        {"/img?id=5&quality=8&webcam=2&base64=1", "", "GetImageByIndex", R"([2,"1",true])", ""},
        {"/upload?id=5&index=%20", "QUJD", "UploadFormData", R"(["%20",true])", "QUJD"},
        {"/file?p=C%3A%5Ca+b%22", "", "GetFile", R"(["C:\\a b\"",true])", ""},
        {"/OCRPro", R"({"path":"C:\new"})", "recognize", R"(["",true])", R"({"path":"C:\\new"})"},
        {"/fa/", "{\"id\":5,\"method\":\"M\"}\r\n\r\nA\r\n\r\nB", "M", "[true]", "A\r\n\r\nB"},
        {"/f/x", R"({"id":5,"method":"M"})", "M", "[false]", ""},
    };
    for (const auto& [url, content, method, result, body] : cases) {
        EXPECT_NE(Fetch(url, content), 0) << url;
        const Sent answer = http.Take();
        EXPECT_EQ(answer["method"], method) << url;
        EXPECT_EQ(answer.Result(), result) << url;
        EXPECT_EQ(answer.data, body) << url;
        // Mirror sets a content type even for an empty body, so the header's absence there is the
        // router's doing.
        EXPECT_EQ(JsonOf(answer.headers).isMember("Content-Type"), *body != '\0') << url;
    }
}

// Each URL lies close to one that works: "/img" without an id, "/OCRPro" and "/f/" without
// content, a path with an encoded zero character, an array that starts with a number instead of a
// text.
TEST_F(Router, WhatIsNoCommandIsAnsweredHere) {
    for (const char* url :
         {"/other", "/kvtc_19400410", "/img?index=0", "/OCRPro", "/f/", "/file?p=a%00b", "[1,2,3,4]"}) {
        Fetch(url);
        EXPECT_EQ(http.Take().text, "Invalid command") << url;
    }
    // The unreadable content is quoted back with its backslash doubled, so a\b appears as a\\b.
    Fetch("/kyr/", "a\\b");
    EXPECT_EQ(http.Take().text, R"({"request":a\\b,"code":"-2206","message":"Command parse failed."})");
    EXPECT_EQ(Fetch("/kyr/", "{}"), 0);

    // The same kind of URL is a command when the browser type is 1, as Peer sets it. With 0 it is
    // refused before a client is made, which the Unknown presence of "5" shows.
    http.connection.browserType = 0;
    Fetch("/img?id=5");
    EXPECT_EQ(http.Take()["exception"], -2205);
    EXPECT_EQ(registry->FindPresence("5"), ClientPresence::Unknown);
}

TEST_F(Router, OnlyARestRequestReachesARestTask) {
    // The router keeps the first four elements and puts the parsed content in fifth place, so
    // "core version" is gone from the result and [{"part":1}] stands there.
    Fetch(R"(["/new",1,{"H":"v"},{},"core version"])", R"([{"part":1}])");
    const Sent first = http.Take();
    EXPECT_EQ(first["method"], "parsed");
    EXPECT_EQ(first.Result(), R"(["/new",1,{"H":"v"},{},[{"part":1}]])");
    const std::string id = first["id"].asString();

    // The id alone is no route of the fake, so it is looked up; "live" proves that the task made
    // above is still registered.
    Fetch(R"([")" + id + R"(",0,{},{}])");
    EXPECT_EQ(http.Take().text, "live");
    Fetch(R"(["/plug-in",0,{},{}])", "body");
    EXPECT_EQ(http.Take().text, "external body");

    // The REST command's name is refused when it comes as an ordinary command, whether over HTTP
    // with the REST task's own id or over the page's socket for client "1".
    Fetch("/f/", Request(kRestCommandName, first.Result(), id));
    EXPECT_EQ(http.Take()["exception"], -2206);
    EXPECT_EQ(Call(kRestCommandName, first.Result())["exception"], -2206);
}

// A request that the front judged for a session is handed to that session's task, or, once that has closed, answered
// as for a session that is gone: a task made for it would know nothing of the session, and answer as no session does.
TEST_F(Router, ARequestForASessionThatClosedMeanwhileMakesNoTask) {
    Fetch(R"(["/new",1,{},{}])");
    const std::string id = http.Take()["id"].asString();
    Fetch(R"(["/session/)" + id + R"(",3,{},{}])");
    EXPECT_EQ(http.Take()["method"], "found");

    // The fake answers "found" for this id too, so the refusal comes from the router's own check
    // of the presence, and the last line proves that no client was made on the way.
    const std::string absent = "6f1c2a4e-0000-4000-8000-000000000001";
    Fetch(R"(["/session/)" + absent + R"(",3,{},{}])");
    EXPECT_EQ(http.Take().text, "no such session");
    EXPECT_EQ(registry->FindPresence(absent), ClientPresence::Unknown);
}

TEST_F(Router, ANewLiveStreamEndsTheOldOne) {
    Fetch("/img?id=1&index=0&width=1&height=1&quality=50&type=6000");
    EXPECT_THAT(http.Take().headers, testing::HasSubstr("multipart/x-mixed-replace; boundary=kvt-webcam-frame"));

    // The same client "1" now streams to the page's connection, with the parameters in the order
    // index, width, height, quality and type. The older stream on `http` then ends with a part of
    // length 0.
    EXPECT_THAT(Call("GetImageByIndex", R"([0,1,1,50,"6000"])").headers, testing::HasSubstr("multipart"));
    EXPECT_EQ(http.Take().text, "--kvt-webcam-frame\r\nContent-Type: image/jpeg\r\nContent-Length: 0\r\n\r\n");
}

TEST_F(Router, ASitesPageForgetsOnlyItsOwnDecisionsAndEveryCallerShowsTheTokenThatThePolicyRequires) {
    home.SetTokenPolicy({.password = "secret"});
    const std::string token = CreateAccessToken(CreateSysadminToken(60, "secret"));
    const std::string user = GetSessionUserName(GetProcessSessionID(http.connection.socket).sessionId);
    const std::string sites[] = {"http://a.test", "http://b.test"};
    // Two decisions of the caller's own user for different sites, and one of another user for the
    // second site, so that the rows can tell removal by site from removal by user.
    const std::vector<SSiteRequest> decided = {{user, sites[0], "s", SiteAccessKind::LocalFile},
                                               {user, sites[1], "s", SiteAccessKind::Scanner},
                                               {user + "-other", sites[1], "s", SiteAccessKind::Scanner}};
    const struct {
        const char* origin;
        bool withToken;
        std::vector<bool> kept;  // of the decisions above
    } cases[] = {
        {"http://a.test", true, {false, true, true}},
        {"HTTP://B.test/page", true, {true, false, true}},
        {"http://127.0.0.1:18622", true, {false, false, false}},
        {"http://localhost", true, {false, false, false}},
        {"", true, {false, false, false}},
        {"http://127.0.0.1.b.test", true, {true, true, true}},  // a site of its own, which has decided nothing
        {"http://a.test", false, {true, true, true}},
        {"http://127.0.0.1:18622", false, {true, true, true}},
        {"", false, {true, true, true}},
    };
    CAuthorizationStore& store = CAuthorizationStore::GetInstance();
    for (const auto& [origin, withToken, kept] : cases) {
        store.RemoveAll();
        for (const SSiteRequest& request : decided) {
            // The callback stands in for asking the user, and its AlwaysAllow is what the store
            // remembers.
            store.CheckAuthorization(request, [](auto&&...) { return SiteDecision::AlwaysAllow; });
        }

        http.connection.origin = origin;
        Fetch("/kvtc_19400410/RemoveAllAuthorizations" + (withToken ? "?token=" + UrlEncode(token) : ""));
        const Sent answer = http.Take();
        EXPECT_EQ(withToken ? answer.text : answer["exception"].asString(), withToken ? "" : "-2136") << origin;
        for (size_t i = 0; i < decided.size(); ++i) {
            // A remembered decision is returned without using the callback's answer, so None here
            // means that the decision was removed.
            const SiteDecision decision =
                store.CheckAuthorization(decided[i], [](auto&&...) { return SiteDecision::None; });
            EXPECT_EQ(decision == SiteDecision::AlwaysAllow, kept[i]) << origin << ' ' << withToken << ' ' << i;
        }
    }
}

}  // namespace
