/*
 * Checks how the settings of a scan request turn into capability entries, and how a list of
 * capabilities is cut down to the wanted ones. BuildCapabilityRequest sorts its entries into those
 * to set and those refused, and fills failure when a refused one belongs to a section that stops
 * at failures. Summarize flattens the first two into one line of text, so that a table row can
 * state values, order and failure mode together; failure is checked separately.
 */
#include "handlers/scan_settings.h"

#include <gtest/gtest.h>

#include "foundation/json.h"
#include "handlers/capability_json.h"
#include "support/json_of.h"

namespace {

// "capability=value/exception" for each entry to set, then "!capability=value" for each refused one.
std::string Summarize(const SScanCapabilities& capabilities) {
    std::string summary;
    // If nothing is to be set, request is null; the lookup then gives null too and the loop does
    // not run.
    for (const Json::Value& entry : capabilities.request["capabilities"]) {
        summary += entry["capability"].asString() + '=' + SerializeJson(entry["curValue"]) + '/' +
                   entry["exception"].asString() + ' ';
    }
    for (const Json::Value& entry : capabilities.refused) {
        EXPECT_EQ(entry["errorCode"], -1034);
        EXPECT_EQ(entry["errorString"], "Invalid value.");
        summary += '!' + entry["capability"].asString() + '=' + SerializeJson(entry["curValue"]) + ' ';
    }
    return summary;
}

TEST(ScanSettings, BecomeCapabilitiesWithTheFailureModeOfTheirSection) {
    // A section's own exception wins over the outer one, which "fail" or 1 turns on but true does
    // not. A setting outside the sections, such as transferMode, stays at ignore. The entries come
    // in a fixed order, not that of the request. In the last row right is missing, so right and
    // bottom both become 0 although bottom was 30.
    const std::pair<const char*, const char*> cases[] = {
        {R"({"settings": {"pixelType": "2", "resolution": 300, "exception": "fail"}, "moreSettings": {"unit": 1}})",
         "4376=300/fail 4377=300/fail 257=2/fail 258=1/ignore "},
        {R"({"exception": 1, "transferMode": 2, "settings": {"bDuplex": true, "bFeeder": "yes"}})",
         R"(4115=1/fail 259=2/ignore !4098="yes" )"},
        {R"({"exception": true, "moreSettings": {"brightness": -40, "contrast": [], "autoDiscardBlankPages": "true"}})",
         "4353=-40/ignore 4404=-1/ignore !4355=[] "},
        {R"({"exception": "fail", "moreSettings": {"exception": 0, "autoDiscardBlankPages": "TRUE"}})",
         "4404=-1/ignore "},
        {R"({"moreSettings": {"layout": {"top": "10", "left": 20, "bottom": 30}}})",
         R"(4372={"bottom":0,"left":20,"right":0,"top":10}/ )"},
    };
    for (const auto& [request, expected] : cases) {
        EXPECT_EQ(Summarize(BuildCapabilityRequest(JsonOf(request))), expected) << request;
    }
    // Sections and layouts of the wrong type count as absent, and no request is made.
    EXPECT_TRUE(
        BuildCapabilityRequest(JsonOf(R"({"settings": "abc", "moreSettings": {"layout": 5}})")).request.isNull());
}

// A text is read as SetCapabilities reads one; anything that is not a number or a switch is refused.
TEST(ScanSettings, ReadNumbersAndSwitchesStrictly) {
    // A number is cut to an integer, 2.9 to 2, but a text must be a plain decimal integer, so
    // "2.0" is refused while spaces around it are allowed. A switch takes a number, a boolean, or
    // the texts true, false, 1 and 0, with true and false in any case; a nonzero number such as 2
    // means on. For autoDiscardBlankPages on is -1 and off is -2.
    const std::pair<const char*, const char*> cases[] = {
        {R"("pixelType": "2")", "257=2/ignore "},
        {R"("pixelType": " 2 ")", "257=2/ignore "},
        {R"("pixelType": 2.9)", "257=2/ignore "},
        {R"("brightness": "-40")", "4353=-40/ignore "},
        {R"("pixelType": "colour")", R"(!257="colour" )"},
        {R"("pixelType": "2abc")", R"(!257="2abc" )"},
        {R"("pixelType": "0x2")", R"(!257="0x2" )"},
        {R"("pixelType": "2.0")", R"(!257="2.0" )"},
        {R"("pixelType": "")", R"(!257="" )"},
        {R"("pixelType": true)", "!257=true "},
        {R"("bDuplex": "True")", "4115=1/ignore "},
        {R"("bDuplex": "1")", "4115=1/ignore "},
        {R"("bDuplex": 2)", "4115=1/ignore "},
        {R"("bDuplex": "0")", "4115=0/ignore "},
        {R"("bDuplex": "FALSE")", "4115=0/ignore "},
        {R"("bDuplex": false)", "4115=0/ignore "},
        {R"("bDuplex": "yes")", R"(!4115="yes" )"},
        {R"("bDuplex": null)", "!4115=null "},
        {R"("autoDiscardBlankPages": "False")", "4404=-2/ignore "},
        {R"("autoDiscardBlankPages": "off")", R"(!4404="off" )"},
        {R"("layout": {"left": "1x", "top": 0, "right": 2, "bottom": 3})",
         R"(!4372={"bottom":3,"left":"1x","right":2,"top":0} )"},
    };
    for (const auto& [setting, expected] : cases) {
        // Each section reads only its own names, so the setting counts once.
        const std::string request =
            std::string(R"({"moreSettings": {)") + setting + "}, \"settings\": {" + setting + "}}";
        const SScanCapabilities capabilities = BuildCapabilityRequest(JsonOf(request));
        EXPECT_EQ(Summarize(capabilities), expected) << setting;
        // No section asks to stop, so even a refused setting leaves this null.
        EXPECT_TRUE(capabilities.failure.isNull()) << setting;
    }
}

TEST(ScanSettings, ARefusedSettingEndsAScanThatStopsAtFailures) {
    // The refused setting is in settings, while "fail" applies to moreSettings alone, so the scan
    // may go on.
    const SScanCapabilities ignored = BuildCapabilityRequest(
        JsonOf(R"({"settings": {"pixelType": "colour"}, "moreSettings": {"exception": "fail", "unit": 1}})"));
    EXPECT_TRUE(ignored.failure.isNull());
    EXPECT_EQ(Summarize(ignored), R"(258=1/fail !257="colour" )");

    // Both settings are refused, but only bitDepth is in the section that stops, so it is the one
    // reported.
    const SScanCapabilities failed = BuildCapabilityRequest(JsonOf(
        R"({"settings": {"pixelType": "colour"}, "moreSettings": {"exception": "fail", "bitDepth": "8 bits"}})"));
    EXPECT_EQ(failed.failure["capability"], 4395);
    EXPECT_EQ(failed.failure["exception"], "fail");
    // The outer "fail" reaches the layout as well, and one unreadable side refuses it as a whole.
    EXPECT_EQ(BuildCapabilityRequest(JsonOf(R"({"exception": "fail", "moreSettings": {"layout": {"left": ""}}})"))
                  .failure["capability"],
              4372);
}

TEST(CapabilityFilter, KeepsEachWantedEntryOnceAndNamesTheMissing) {
    // 69912 is 65536 + 4376, so comparing only the low 16 bits would wrongly find 4376 in the
    // list.
    const std::string list = R"({"response": [{"capability": {"value": 258}}, {"capability": {"value": 257}, "a": 1},
                                              {"capability": {"value": 257}}, {"capability": {"value": 69912}}, 7]})";
    // The result follows the wanted ids: 257 keeps its first entry, the one with "a", and is not
    // repeated. 4376, given as text, is absent from the list and gets an entry with its label. The
    // {} and the 7 are passed over.
    EXPECT_EQ(FilterCapabilityResponse(JsonOf(R"([257, "4376", 257, {}])"), list),
              R"({"response":[{"a":1,"capability":{"value":257}},)"
              R"({"capability":{"label":"ICAP_XRESOLUTION","value":4376}}]})");
    // With nothing wanted, or a list that can't be parsed, the text comes back unchanged.
    EXPECT_EQ(FilterCapabilityResponse(JsonOf("[]"), list), list);
    EXPECT_EQ(FilterCapabilityResponse(JsonOf("[257]"), "no list"), "no list");
}

}  // namespace
