// Stands in for the webview application and its page. It shows nothing, and the page's options steer it:
//
//     "result"    Base64: what the page leaves as its result
//     "exitCode"  with which it then ends. Without one it stays until it is asked to quit, or its parent has ended.
//
// With a "protocol" it connects. It answers the script "echo BASE64" with those bytes and no other script, and a source
// with its content in Base64. What happens is written to "webview.log" beside it, a JSON object on each line.
#include "foundation/win32.h"

#include <tlhelp32.h>

#include <fstream>
#include <mutex>
#include <thread>

#include "foundation/base64.h"
#include "foundation/json_members.h"
#include "foundation/paths.h"
#include "foundation/text_encoding.h"
#include "foundation/url.h"
#include "foundation/web_origin.h"
#include "page_client.h"

namespace {

constexpr int kFailed = 99;

void Report(const char* event, const Json::Value& value) {
    static std::mutex lock;
    const std::scoped_lock held(lock);
    Json::Value line;
    line[event] = value;
    std::ofstream(ToWidePath(JoinPath(GetThisModuleFolder(), "webview.log")).c_str(), std::ios::app)
        << SerializeJson(line) + '\n';
}

// What follows the quoted path is a JSON string that holds a JSON text.
Json::Value ReadCommandLine() {
    const std::string line = WStringToUtf8(::GetCommandLineW());
    const std::string literal = line.substr(line.find('"', 1) + 1);
    return ParseJsonObject(ParseJsonStrict('[' + literal + ']').value()[0].asString());
}

std::string DecodeAfter(const std::string& url, std::string_view marker) {
    const size_t position = url.find(marker);
    return position == url.npos ? "" : UrlDecode(url.substr(position + marker.size()));
}

std::string OriginOf(const std::string& url) {
    return url.substr(0, url.find('/', url.find("//") + 2));
}

UniqueHandle OpenParentProcess() {
    const UniqueHandle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (bool more = ::Process32FirstW(snapshot.get(), &entry); more; more = ::Process32NextW(snapshot.get(), &entry)) {
        if (entry.th32ProcessID != ::GetCurrentProcessId()) continue;
        return UniqueHandle(::OpenProcess(SYNCHRONIZE, FALSE, entry.th32ParentProcessID));
    }
    return {};
}

std::string CallBack(const PageClient& client, const Json::Value& callback, std::string_view body = {}) {
    return client.Fetch(callback["method"].asString(), callback["url"].asString(), body);
}

void AnswerMessage(const PageClient& client, const Json::Value& message) {
    constexpr std::string_view kEcho = "echo ";
    const std::string script = JsonText(message, "script");
    if (script.starts_with(kEcho)) {
        CallBack(client, message["callback"], Base64DecodeToString(script.substr(kEcho.size())));
    } else if (message["evt"]["name"] == "onSourceReady") {
        Json::Value response = message["websocket"]["response"];
        response["parameter"][0]["content"] = Base64EncodeString(CallBack(client, message["callback"]));
        client.Send(SerializeJson(response));
    }
}

void ServeSocket(PageClient& client, const Json::Value& socket) {
    try {
        client.ConnectSocket(socket["server"].asString(), socket["protocol"].asString());
        client.Send(SerializeJson(socket["response"]));
        Report("connected", ParseJsonObject(client.Receive()));
        for (;;) {
            const Json::Value message = ParseJsonObject(client.Receive());
            Report("message", message);
            AnswerMessage(client, message);
        }
    } catch (const std::exception& failure) {
        Report("disconnected", failure.what());
    }
}

void WaitForQuit(HANDLE parent) {
    MSG message;
    while (!::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE) || message.message != WM_QUIT) {
        if (::MsgWaitForMultipleObjects(1, &parent, FALSE, INFINITE, QS_ALLINPUT) != WAIT_OBJECT_0 + 1) return;
    }
    Report("quit", true);
}

[[noreturn]] void Run() {
    const UniqueHandle parent = OpenParentProcess();
    MSG message;
    ::PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE);  // makes the thread's queue

    const Json::Value appOptions = ReadCommandLine();
    const std::string homePage = appOptions["homePage"].asString();
    const std::string redirect = DecodeAfter(homePage, "?redirect=");
    const std::string& page = redirect.empty() ? homePage : redirect;
    const Json::Value options = ParseJsonObject(DecodeAfter(page, "?options="));
    const Json::Value protocol = ParseJsonObject(JsonText(options, "protocol"));
    Report("started", appOptions);
    Report("options", options);

    // The origin that a browser sends for the page, whatever the spelling of its URL.
    PageClient client(WebOriginOfUrl(page).value_or(OriginOf(page)));
    if (options.isMember("result")) {
        const std::string result = Base64DecodeToString(options["result"].asString());
        if (options.isMember("clientuid")) {
            client.Fetch("PATCH", OriginOf(homePage) + "/api/device/capture/" + options["clientuid"].asString(),
                         result);
        } else {
            CallBack(client, protocol["callback"], result);
        }
    }
    if (!options.isMember("exitCode")) {
        if (!protocol.empty()) std::thread(ServeSocket, std::ref(client), protocol["websocket"]).detach();
        WaitForQuit(parent.get());
    }
    ::ExitProcess(JsonInt(options, "exitCode"));
}

}  // namespace

int wmain() {
    try {
        Run();
    } catch (const std::exception& failure) {
        Report("failed", failure.what());
    }
    return kFailed;
}
