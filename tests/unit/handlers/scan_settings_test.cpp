#include "handlers/scan_settings.h"

#include <gtest/gtest.h>

#include "foundation/json.h"
#include "handlers/capability_json.h"
#include "support/json_of.h"

namespace {

// "capability=value/exception", for each entry.
std::string Summarize(const Json::Value& request) {
    std::string summary;
    for (const Json::Value& entry : request["capabilities"]) {
        summary += entry["capability"].asString() + '=' + SerializeJson(entry["curValue"]) + '/' +
                   entry["exception"].asString() + ' ';
    }
    return summary;
}

TEST(ScanSettings, BecomeCapabilitiesWithTheFailureModeOfTheirSection) {
    const std::pair<const char*, const char*> cases[] = {
        {R"({"settings": {"pixelType": "2", "resolution": 300, "exception": "fail"}, "moreSettings": {"unit": 1}})",
         "4376=300/fail 4377=300/fail 257=2/fail 258=1/ignore "},
        {R"({"exception": 1, "transferMode": 2, "settings": {"bDuplex": true, "bFeeder": "yes"}})",
         "4098=0/fail 4115=1/fail 259=2/ignore "},
        {R"({"exception": true, "moreSettings": {"brightness": -40, "contrast": [], "autoDiscardBlankPages": "true"}})",
         "4353=-40/ignore 4355=0/ignore 4404=-1/ignore "},
        {R"({"exception": "fail", "moreSettings": {"exception": 0, "autoDiscardBlankPages": "TRUE"}})",
         "4404=-2/ignore "},
        {R"({"moreSettings": {"layout": {"top": 10, "left": 20, "bottom": 30}}})",
         R"(4372={"bottom":0,"left":20,"right":0,"top":10}/ )"},
    };
    for (const auto& [request, expected] : cases) {
        EXPECT_EQ(Summarize(BuildCapabilityRequest(JsonOf(request))), expected) << request;
    }
    EXPECT_TRUE(BuildCapabilityRequest(JsonOf(R"({"settings": "abc", "moreSettings": {"layout": 5}})")).isNull());
}

TEST(CapabilityFilter, KeepsEachWantedEntryOnceAndNamesTheMissing) {
    const std::string list = R"({"response": [{"capability": {"value": 258}}, {"capability": {"value": 257}, "a": 1},
                                              {"capability": {"value": 257}}, {"capability": {"value": 69912}}, 7]})";
    EXPECT_EQ(FilterCapabilityResponse(JsonOf(R"([257, "4376", 257, {}])"), list),
              R"({"response":[{"a":1,"capability":{"value":257}},)"
              R"({"capability":{"label":"ICAP_XRESOLUTION","value":4376}}]})");
    EXPECT_EQ(FilterCapabilityResponse(JsonOf("[]"), list), list);
    EXPECT_EQ(FilterCapabilityResponse(JsonOf("[257]"), "no list"), "no list");
}

}  // namespace
