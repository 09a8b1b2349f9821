// The commands that reach eSCL and Wi-Fi Direct scanners, against a scripted module of the host.
#include <gmock/gmock.h>

#include <deque>
#include <map>

#include "client/twain_client.h"
#include "dispatch/network_scanners.h"
#include "dispatch/twain_task.h"
#include "foundation/base64.h"
#include "foundation/json.h"
#include "foundation/published.h"
#include "foundation/string_utils.h"
#include "handlers/command_table.h"
#include "support/json_of.h"
#include "support/service_home.h"
#include "support/test_dib.h"

namespace {

using testing::ElementsAre;
using testing::IsEmpty;

// The name is the Base64 form of "Office", as GetSources lists it, while the scripted module
// answers with the plain name.
constexpr char kEscl[] = R"({"name": "T2ZmaWNl", "deviceType": 512, "deviceInfo": {"UUID": "e-1"}})";
constexpr char kWifi[] = R"({"deviceType": 1024, "deviceInfo": {"UUID": "w-1"}})";

// Holds the answers to give and a record of what was asked. The defaults describe one eSCL
// scanner, one Wi-Fi Direct scanner and a scan that starts, so a test replaces only the answers it
// is about.
struct ScriptedHost {
    // By method. An answer is used once, except for the last.
    std::map<std::string, std::deque<std::string>> answers = {
        {"getSources", {R"([7, {"name": "Office", "deviceType": 512, "deviceInfo": {"UUID": "e-1"}}])"}},
        {"searchScanner", {R"({"wifidirect": [{"UUID": "w-1", "ty": "Pocket"}]})"}},
        {"connectDevice", {R"({"status": "connected"})"}},
        {"scan", {R"({"errorCode": 0, "scanId": 5, "scanJobs": "/jobs/5"})"}},
    };
    // In order of arrival, repeats included; getModuleInfo is left out.
    std::vector<std::string> methods;
    // A later request of the same method overwrites the earlier one.
    std::map<std::string, Json::Value> lastRequest;
};

// Global because CallHost is handed over as a plain function pointer and can't carry a fixture
// with it. The fixture's constructor resets it for each test.
ScriptedHost g_host;

// Stands in for the host's module call: it records the request, checks that it was addressed to
// the right receiver, and passes the scripted answer to the callback before returning.
int CallHost(const char* alias, const char* module, const char* entry, const char* argument, uint32_t length,
             HostAnswerCallback callback, void* context) {
    // The answer to getModuleInfo. Later requests must name kuv_1, so the first of the two kuv
    // entries has to be chosen.
    std::string answer = R"(["kaz_1", 3, "kuv_1", "kuv_2"])";
    if (std::string_view(entry) != "getModuleInfo") {
        // The length bounds the argument, so no terminating zero is relied on.
        const Json::Value request = JsonOf({argument, length});
        const std::string method = g_host.methods.emplace_back(request["method"].asString());
        g_host.lastRequest[method] = request;

        // Searching and connecting go to the host itself, with null for alias and module; the
        // other methods go to the module.
        const bool isForHost = method == "searchScanner" || method == "connectDevice";
        EXPECT_STREQ(entry, isForHost ? "androidCallback" : "getESCLScanners");
        EXPECT_STREQ(alias, isForHost ? nullptr : "kuv");
        EXPECT_STREQ(module, isForHost ? nullptr : "kuv_1");

        // A method without a script gets an empty queue here and so an empty answer. Tests that
        // never script getImage thus see a scan without pages.
        std::deque<std::string>& answers = g_host.answers[method];
        answer = answers.empty() ? "" : answers.front();
        if (answers.size() > 1) answers.pop_front();
    }
    // The text is a local, so its pointer is valid only during the callback.
    return callback(answer.data(), static_cast<uint32_t>(answer.size()), context);
}

// Writes the transfer events into one list, so a test can check their order as well as their
// number. NoteSender is made public for the fixture to call.
class RecordingTask : public TwainTask {
public:
    RecordingTask() : TwainTask("42", TaskKind::Rest, GetCommandTable()) {}

    using TwainTask::NoteSender;

    void OnPreAllTransfersEvent(TransferSource) override { events.push_back("start"); }
    void OnPreAllTransfersAsyncEvent(const std::string& text) override { report = JsonOf(text)["result"]; }
    void OnPostTransferAsyncEvent(const std::string&) override { events.push_back("page"); }
    void OnPostAllTransfersEvent(TransferSource) override {
        // The client's error code is read at the moment of the event, so "end 0" means that the
        // scan ended without an error.
        events.push_back("end " + std::to_string(ToInt(Client().GetErrorCode())));
    }

    std::vector<std::string> events;
    Json::Value report;
};

class NetworkScannersTest : public testing::Test {
protected:
    NetworkScannersTest() {
        // Drops the answers and requests of the preceding test, which would otherwise show up in
        // this one.
        g_host = {};
        m_home.Install("QVCodecx64.dll");
    }

    // `parameters` is the inside of their JSON array, in which "$" stands for the device.
    Answer Call(const char* method, std::string parameters = {}, const char* device = kEscl) {
        // Has to happen before parsing, since "$" alone is not JSON. The device may thus be a
        // parameter of its own or a member inside one.
        ReplaceAll(parameters, "$", device);
        const Json::Value list = JsonOf('[' + parameters + ']');
        // The host's functions are given twice, once with the connection and once with the
        // command.
        ProtocolParam message{.connection = {.functions = m_host},
                              .command = {.method = method, .parameters = {list.begin(), list.end()}, .host = m_host}};
        m_task.NoteSender(message);
        // The task serves several calls in a test, and an error left by one must not be taken for
        // the result of the next.
        m_task.Client().ClearError();
        return m_task.CallFunction(message.command);
    }

    // A real JPEG, since an answer to getImage has to decode as an image to count as a page.
    std::string Page() { return std::string(AsText(m_task.Client().EncodeDIBToJpeg(MakeNoiseDib(16, 8), 80))); }

    ServiceHome m_home;
    // Owns the task. It must stay above m_task, because members are initialized in the order of
    // declaration and the reference is taken from it.
    const Published<RecordingTask> m_published{std::make_unique<RecordingTask>()};
    RecordingTask& m_task = *m_published;
    HostFunctions m_host{.moduleCallEx = CallHost};
};

TEST_F(NetworkScannersTest, AreListedWithEncodedNamesAndAfreshAfterTheManagerCloses) {
    // 1536 is 512 + 1024, so both kinds are asked for. The eSCL list comes first, and its stray 7
    // passes through untouched. The Wi-Fi Direct entry is built from the search result: "ty"
    // supplies the name, which becomes UG9ja2V0 in Base64, and a service_type is added.
    EXPECT_EQ(Call("GetSources", R"(1536, false, false, 2, "a", "b", 20)").values[0].asString(),
              R"([7,{"deviceInfo":{"UUID":"e-1"},"deviceType":512,"name":"T2ZmaWNl"},)"
              R"({"deviceInfo":{"UUID":"w-1","service_type":4,"ty":"Pocket"},"deviceType":1024,"name":"UG9ja2V0"}])");
    // The 2 counts the service names after it, and the number behind those is the timeout. This is
    // the first listing, so the module is told to refresh.
    EXPECT_EQ(g_host.lastRequest["getSources"],
              JsonOf(R"({"method": "getSources", "service": ["a", "b"], "refresh": true, "timeout": 20})"));

    // The count is far larger than the one parameter left. No services are taken then, and the
    // timeout stays 0 instead of becoming 20.
    Call("GetSources", "512, false, false, 4294967295, 20");
    EXPECT_EQ(g_host.lastRequest["getSources"],
              JsonOf(R"({"method": "getSources", "service": [], "refresh": false, "timeout": 0})"));

    Call("CloseSourceManager");
    Call("GetSources", "512, false, false");
    EXPECT_EQ(g_host.lastRequest["getSources"]["refresh"], true);
}

TEST_F(NetworkScannersTest, SelectionNeedsADeviceThatTheHostKnows) {
    // Without a UUID the device is refused as a parameter. A UUID that is well formed but not
    // listed under its device type gives SourceNotFound instead: w-1 is known only to the Wi-Fi
    // search.
    EXPECT_EQ(Call("SelectSourceEx", R"({"deviceType": 512, "deviceInfo": {}})").code, ErrorCode::InvalidParameter);
    EXPECT_EQ(Call("SelectSourceEx", R"({"deviceType": 512, "deviceInfo": {"UUID": "w-1"}})").code,
              ErrorCode::SourceNotFound);
    EXPECT_EQ(m_task.Client().GetDeviceJson(), "");

    EXPECT_EQ(Call("SelectSourceEx", "$").code, ErrorCode::Success);
    // The name is encoded a second time, because it was already Base64 in the selected device.
    EXPECT_EQ(LoadLatestSource(), (SLatestSource{7, Base64EncodeString("T2ZmaWNl"), Base64EncodeString("e-1")}));
    Call("CloseSource");
    // The module gets only the deviceInfo part as the device, and the id of the task as clientId.
    EXPECT_EQ(g_host.lastRequest["closeSource"],
              JsonOf(R"({"method": "closeSource", "clientId": "42", "device": {"UUID": "e-1"}})"));
}

TEST_F(NetworkScannersTest, TheOneUsedLastServesAClientThatNamesNone) {
    Call("SelectSourceEx", "$");
    // Forgets the selection in the client alone, so the scan below can find its device only
    // through the stored latest source.
    m_task.Client().SetDeviceJson({});
    EXPECT_EQ(Call("AcquireImage", "{}").code, ErrorCode::Success);
    EXPECT_EQ(g_host.lastRequest["scan"]["device"]["UUID"], "e-1");
}

TEST_F(NetworkScannersTest, AcquireImageFetchesPagesUntilTheAnswerIsEmpty) {
    // Two pages, then the empty answer that ends the loop. It is the last in the queue and would
    // be repeated, so the count of three getImage calls below also shows that nothing is asked
    // after it.
    g_host.answers["getImage"] = {Page(), Page(), ""};
    const Answer answer = Call("AcquireImage", R"({"Device": $, "IfDuplexEnabled": true, "Resolution": 150.5,
                                                   "PixelType": 0, "Contrast": "5", "Xml": "<scan/>"})",
                               kWifi);
    EXPECT_EQ(answer.values[0], true);
    EXPECT_THAT(m_task.events, ElementsAre("start", "page", "page", "end 0"));
    EXPECT_EQ(m_task.Client().GetImageCount(), 2);

    // A Wi-Fi Direct device is searched for and connected before the scan starts.
    EXPECT_THAT(g_host.methods,
                ElementsAre("searchScanner", "connectDevice", "scan", "getImage", "getImage", "getImage"));
    // The Xml text goes to scan only; getImage is given the list of capabilities built from the
    // other settings.
    EXPECT_EQ(g_host.lastRequest["scan"]["scanOptions"], "<scan/>");
    // scanId and scanJobs are carried over from the answer to scan. One resolution fills both 4376
    // and 4377, with 150.5 cut to 150, and the Contrast given as text adds no entry.
    EXPECT_EQ(g_host.lastRequest["getImage"], JsonOf(R"({
        "method": "getImage", "clientId": "42", "device": {"UUID": "w-1"}, "scanId": 5, "scanJobs": "/jobs/5",
        "scanOptions": [{"capability": 257, "curValue": 0},
                        {"capability": 32771, "curValue": "application/octet-stream"},
                        {"capability": 32772, "curValue": "application/octet-stream"},
                        {"capability": 4376, "curValue": 150}, {"capability": 4377, "curValue": 150},
                        {"capability": 4115, "curValue": 1}]})"));
}

TEST_F(NetworkScannersTest, AScanThatDoesNotStartStillEnds) {
    // An error code of the module is passed on. Text that is not JSON, or JSON that is not an
    // object, is a general failure, and an empty answer counts as no source.
    const std::pair<const char*, ErrorCode> cases[] = {{R"({"errorCode": 20})", ErrorCode::PaperJam},
                                                       {"<html>", ErrorCode::GeneralFailure},
                                                       {"[]", ErrorCode::GeneralFailure},
                                                       {"", ErrorCode::SourceNotFound}};
    for (const auto& [scanAnswer, code] : cases) {
        g_host.answers["scan"] = {scanAnswer};
        m_task.events.clear();
        const Answer answer = Call("AcquireImage", R"({"Device": $})");
        EXPECT_EQ(answer.values[0], false) << scanAnswer;
        EXPECT_EQ(answer.code, code) << scanAnswer;
        // No "start" may appear, yet a client that waits for the end must still get it, with the
        // same code as the answer.
        EXPECT_THAT(m_task.events, ElementsAre("end " + std::to_string(ToInt(code))));
    }

    // Without a module call no scanner can be reached. The device is a JSON text inside the JSON
    // here, the form StartScan takes.
    m_host = {};
    m_task.events.clear();
    EXPECT_EQ(Call("StartScan", R"({"device": "{\"deviceType\": 512}"})").code, ErrorCode::SourceNotFound);
    EXPECT_THAT(m_task.events, ElementsAre("end -1003"));
}

TEST_F(NetworkScannersTest, ABadPageFailsTheScanAndKeepsTheEarlierOnes) {
    // The second answer is not an image and would be repeated forever, so the scan has to stop at
    // it.
    g_host.answers["getImage"] = {Page(), "no image"};
    const Answer answer = Call("AcquireImage", R"({"Device": $})");
    EXPECT_EQ(answer.values[0], false);
    EXPECT_NE(answer.code, ErrorCode::Success);
    // The exact code is left open; what counts is that the event and the answer agree on it.
    EXPECT_THAT(m_task.events, ElementsAre("start", "page", "end " + std::to_string(ToInt(*answer.code))));
    EXPECT_EQ(m_task.Client().GetImageCount(), 1);
}

TEST_F(NetworkScannersTest, AllAreBehindTheScannerGate) {
    m_home.Set("EnableScannerAccess", "FALSE");
    m_home.Restart();
    // Covers each way of naming a device: as a parameter, as a member, as JSON text, and by a
    // scanner name with the eSCL prefix.
    const std::pair<const char*, const char*> commands[] = {
        {"GetSources", "1536, false, false"},
        {"SelectSourceEx", "$"},
        {"AcquireImage", R"({"Device": $})"},
        {"StartScan", R"({"device": "{\"deviceType\": 512}"})"},
        {"StartScan", R"({"scanner": "eSCL-Office", "exception": "fail"})"},
        {"GetCapabilities", "[], $"},
        {"SetCapabilities", R"({"capabilities": [{"capability": 257, "curValue": 1}]}, $)"},
        {"runCommand", R"({"command": "getDeviceStatus", "parameter": $})"},
    };
    for (const auto& [method, parameters] : commands) {
        EXPECT_EQ(Call(method, parameters).code, ErrorCode::ScanDisallowed) << method << ' ' << parameters;
    }
    // The refusal comes before any request is sent, not after a failed one.
    EXPECT_THAT(g_host.methods, IsEmpty());
}

TEST_F(NetworkScannersTest, CapabilitiesAndStatusPassThroughTheModule) {
    // The module offers more than was asked for, so the answer must be filtered down to 257.
    g_host.answers["getCapabilities"] = {R"([{"capability": {"value": 1}}, {"capability": {"value": 257}}])"};
    EXPECT_EQ(Call("GetCapabilities", "[257], $", kWifi).values[0].asString(),
              R"({"errorCode":0,"errorString":"Successful","response":[{"capability":{"value":257}}]})");
    EXPECT_EQ(g_host.lastRequest["getCapabilities"]["capIds"], JsonOf("[257]"));

    // An entry without curValue is refused before the module is asked.
    const Answer invalid = Call("SetCapabilities", R"({"capabilities": [{"capability": 257}]}, $)");
    EXPECT_EQ(invalid.code, ErrorCode::InvalidValue);
    EXPECT_FALSE(g_host.lastRequest.contains("setCapabilities"));

    g_host.answers["setCapabilities"] = {R"({"errorCode": 13, "errorString": "x"})"};
    const Answer refused = Call("SetCapabilities", R"({"capabilities": [{"capability": 257, "curValue": 1}]}, $)");
    EXPECT_EQ(refused.code, ErrorCode{13});
    // The description is the client's own text for code 13; the module's wording is kept apart in
    // errorString.
    EXPECT_EQ(refused.description, m_task.Client().GetErrorStringOfCode(ErrorCode::CapabilityUnsupported));
    EXPECT_EQ(refused.values["errorString"], "x");

    // GetCapabilities still gives well-formed JSON with an empty response list in both cases, so a
    // caller can parse it without a special case.
    for (const auto& [answer, code] :
         {std::pair{"", ErrorCode::SourceNotFound}, {"<html>", ErrorCode::GeneralFailure}}) {
        g_host.answers["setCapabilities"] = g_host.answers["getCapabilities"] = {answer};
        EXPECT_EQ(Call("SetCapabilities", R"({"capabilities": [{"capability": 257, "curValue": 1}]}, $)").code, code);
        EXPECT_EQ(JsonOf(Call("GetCapabilities", "null, $").values[0].asString())["response"], JsonOf("[]"));
    }

    // As an inner command, which must be given the host's functions too.
    g_host.answers["getStatus"] = {"Idle"};
    const char* status = R"({"command": "runCommand", "parameter": {"command": "getDeviceStatus", "parameter": $}})";
    EXPECT_EQ(Call("runCommand", status).values[0], "Idle");
}

TEST_F(NetworkScannersTest, StartScanPassesOverARefusedSettingOnlyWhenAskedTo) {
    g_host.answers["setCapabilities"] = {R"({"errorCode": 13})"};
    // Left without its closing brace, so that each call below can add to it or close it.
    const std::string request = R"({"scanner": "ESCL-Office", "settings": {"pixelType": 1}, "bfuncScanStatus": true)";
    EXPECT_EQ(Call("StartScan", request + R"(, "exception": "fail"})").code, ErrorCode{13});
    // The refused setting stops the command before the scan, so there is not even an "end".
    EXPECT_THAT(m_task.events, IsEmpty());

    EXPECT_EQ(Call("StartScan", request + "}").code, ErrorCode::Success);
    // The scan runs without pages, as getImage has no script, and still ends with success. The
    // refused setting appears only in the report.
    EXPECT_THAT(m_task.events, ElementsAre("start", "end 0"));
    EXPECT_EQ(m_task.report["bError"], true);
    EXPECT_EQ(m_task.report["errors"][0]["name"], "setCapabilities");
    EXPECT_EQ(m_task.report["errors"][0]["errorCode"], 13);
}

TEST_F(NetworkScannersTest, WifiDirectIsGivenEightAttempts) {
    std::vector<uint32_t> pauses;
    // Records the wait instead of sleeping, which would take 7 * 3 = 21 seconds.
    const auto pause = [&](uint32_t milliseconds) {
        pauses.push_back(milliseconds);
        return true;
    };
    g_host.answers["connectDevice"] = {R"({"status": "no device"})"};
    EXPECT_FALSE(NetworkScanners(CallHost).ConnectWifiDirectDevice("w-1", pause));
    EXPECT_EQ(g_host.methods.size(), 8u);
    // One pause fewer than attempts: there is no waiting after the last.
    EXPECT_EQ(pauses, std::vector<uint32_t>(7, 3000));

    // Neither an empty answer nor "Connected" with a capital counts as connected, so the third
    // attempt is the first to succeed. The record keeps growing: 8 + 3 = 11.
    g_host.answers["connectDevice"] = {"", R"({"status": "Connected"})", R"({"status": "connected"})"};
    EXPECT_TRUE(NetworkScanners(CallHost).ConnectWifiDirectDevice("w-1", pause));
    EXPECT_EQ(g_host.methods.size(), 11u);
}

}  // namespace
