// These go through the state records, so they also show that arguments and results reach the other side.
#include "test_session.h"
#include "twain/cap_tables.h"
#include "twain/constant_names.h"

using namespace testing;

namespace {

// Each test talks to a scripted scanner through a session with its source already open. Calls
// leave their containers in the session's work area, which the tests read and also change in place
// before a set. The order of the members matters: the scanner has to exist before the session and
// outlive it, and the reference to the work area needs the session.
struct Capabilities : Test {
    void SetUp() override { ASSERT_TRUE(session.OpenSource()); }

    void Reopen(const std::string& members) {
        // The source is closed and opened again after the change, so that the test goes on with a
        // source opened under the new script.
        scanner.SetScript(Script(members));
        ASSERT_TRUE(session.CloseSource() && session.OpenSource());
    }

    Json::Value Describe(const std::string& ids) {
        // The request and the answer share one text in the session: GetCapabilities reads the
        // identifiers from it and leaves the description in their place. Its result is not checked
        // here, as the answer carries its own error code.
        session.SetCapabilityJson(ids);
        session.GetCapabilities();
        return JsonOf(session.GetCapabilityJson());
    }

    Json::Value Apply(const std::string& request) {
        session.SetCapabilityJson(request);
        session.SetCapabilities();
        return JsonOf(session.GetCapabilityJson());
    }

    // The "errorCode" of each entry, 1 for one that has none.
    std::vector<int> Results(const std::string& entries, const std::string& mode = "fail") {
        const Json::Value answer = Apply(R"({"exception": ")" + mode + R"(", "capabilities": [)" + entries + "]}");
        std::vector<int> codes;
        for (const Json::Value& entry : answer["capabilities"]) {
            // The default of 1 keeps an entry that was never tried apart from one that succeeded
            // with 0.
            codes.push_back(entry.get("errorCode", 1).asInt());
        }
        return codes;
    }

    VirtualScanner scanner{Script()};
    RemoteSession session;
    CCapWorkArea& area = session.CapWorkArea();
};

}  // namespace

TEST(Fix32, RoundsAndSaturates) {
    // The fraction counts in 65,536ths: 0.5 is 32,768. The whole part is rounded down, so -1.25 is
    // -2 plus 0.75, and 0.75 is 49,152. A number that is too large stops at the greatest pair.
    EXPECT_THAT(FloatToFix32(300.5f), FieldsAre(300, 32768));
    EXPECT_THAT(FloatToFix32(-1.25f), FieldsAre(-2, 49152));
    EXPECT_THAT(FloatToFix32(1e9f), FieldsAre(32767, 65535));
    EXPECT_EQ(Fix32ToFloat({-2, 49152}), -1.25f);
}

TEST(ConstantNames, FallBackOnTheNumber) {
    EXPECT_EQ(CapIdToName(CAP_CAMERASIDE), "CAP_CAMERASIDE");
    // Identifiers from 0x8000 upwards belong to the manufacturers, hence "Custom" for 0x8001.
    EXPECT_EQ(CapIdToName(0x1025), "Unknown CAP 0x:1025");
    EXPECT_EQ(CapIdToName(0x8001), "Custom CAP 0x:8001");
    // Only the low 16 bits of such a value count: 0x10001 is taken as 1, 0xFFFFFFFF as 0xFFFF, and
    // the boolean 0x10000 as 0, which is false.
    EXPECT_EQ(CapValueToString(ICAP_SUPPORTEDSIZES, 0x10001, TWTY_UINT16), "A4");
    EXPECT_EQ(CapValueToString(ICAP_AUTODISCARDBLANKPAGES, 0xFFFFFFFF, TWTY_INT32), "Unknown TWBP 0x:FFFF");
    EXPECT_EQ(CapValueToString(CAP_FEEDERENABLED, 0x10000, TWTY_BOOL), "false");
    EXPECT_EQ(CapValueToString(ICAP_SUPPORTEDEXTIMAGEINFO, 0x124B, TWTY_UINT16), std::nullopt);
    EXPECT_EQ(FindCapRank(ICAP_XRESOLUTION), 1101);
    EXPECT_EQ(FindCapOfProperty("bitdepth"), std::nullopt);
}

TEST_F(Capabilities, EachContainerGoesThereAndBack) {
    ASSERT_TRUE(session.SetCapability(ICAP_BRIGHTNESS) && session.CapGet());
    EXPECT_THAT(area.range, FieldsAre(TWTY_FIX32, -1000, 1000, 1, 0, 0));
    area.range.currentValue = -20.25;  // the source rounds it, which is a success
    EXPECT_TRUE(session.CapSetRouted());
    EXPECT_EQ(session.CapGetCurrentValue(ICAP_BRIGHTNESS), -20);

    ASSERT_TRUE(session.SetCapability(ICAP_HALFTONES) && session.CapGet());
    EXPECT_EQ(session.GetCapNumItems(), 3u);
    // The index starts at 0, so 2 chooses the last of the three items.
    area.enumeration.currentIndex = 2;
    ASSERT_TRUE(session.CapSetRouted() && session.CapGetCurrent());
    EXPECT_STREQ(area.valueString, "Spiral");
    ASSERT_TRUE(session.CapReSet() && session.CapGetCurrent());
    EXPECT_STREQ(area.valueString, "None");

    // The items are written before the capability, container type and count are set, and those
    // three calls must leave them as they are.
    area.Items().values[0] = TWAL_DOUBLEFEED;
    area.Items().values[1] = TWAL_JAM;
    ASSERT_TRUE(session.SetCapability(CAP_ALARMS) && session.SetCapType(TWON_ARRAY) && session.SetCapNumItems(2));
    // The default is fetched in between, so the last call has to bring the array that was set back
    // from the source.
    ASSERT_TRUE(session.CapSetRouted() && session.CapGetDefault() && session.CapGet());
    EXPECT_THAT(std::span(area.Items().values, area.ItemCount()), ElementsAre(TWAL_DOUBLEFEED, TWAL_JAM));

    // The image layout and ICAP_FRAMES show the same frame, so a change to one is read through the
    // other.
    ASSERT_TRUE(session.SetImageLayout({0.5f, 1, 2.25f, 3}) && session.SetCapability(ICAP_FRAMES) && session.CapGet());
    EXPECT_EQ(area.frame, (SFrame{0.5f, 1, 2.25f, 3}));
    ASSERT_TRUE(session.ResetImageLayout() && session.CapGet());
    EXPECT_EQ(area.frame.left, 0);

    constexpr TW_UINT16 kLampOffset = 0x8001;  // a TWTY_INT8
    // The sign has to survive the way through wider fields; an 8-bit -3 read without it would be
    // 253.
    EXPECT_EQ(session.CapGetCurrentValue(kLampOffset), -3);
    EXPECT_TRUE(session.Set(kLampOffset, -100));
    EXPECT_EQ(session.CapGetCurrentValue(kLampOffset), -100);
}

TEST_F(Capabilities, RefusalsCarryTheirReason) {
    // The call is an argument, so it has finished before the session is asked for its error.
    const auto error = [&](bool succeeded) { return succeeded ? ErrorCode::Success : session.GetErrorCode(); };
    EXPECT_EQ(error(session.Set(ICAP_XRESOLUTION, 5000)), ErrorCode::ValueOutOfRange);
    EXPECT_EQ(error(session.Set(ICAP_GAMMA, 2)), ErrorCode::CapabilityUnsupported);
    EXPECT_EQ(error(session.Set(CAP_DUPLEX, 0)), ErrorCode::CapabilityBadOperation);
    // This asks about the capability of the refused Set just above. Every operation in the mask
    // has to be supported: reading alone is, reading together with setting is not.
    EXPECT_TRUE(session.CapIfSupported(TWQC_GET));
    EXPECT_FALSE(session.CapIfSupported(TWQC_GET | TWQC_SET));
    EXPECT_EQ(error(session.SetCapType(7)), ErrorCode::InvalidValue);
    // An array holds at most 1000 items, so 1001 is the first count that is refused.
    EXPECT_EQ(error(session.SetCapNumItems(1001)), ErrorCode::InvalidValue);

    EXPECT_TRUE(session.Set(ICAP_XFERMECH, TWSX_MEMORY));
    EXPECT_EQ(error(session.SetTransferMode(TWSX_MEMFILE)), ErrorCode::ValueOutOfRange);
    // A refused mode leaves the one set before in place.
    EXPECT_EQ(session.GetTransferMode(), TWSX_MEMORY);

    ASSERT_TRUE(session.CloseSource());
    EXPECT_EQ(error(session.CapGet()), ErrorCode::SequenceError);
}

TEST_F(Capabilities, CustomDataRestoresTheDriversSettings) {
    ASSERT_TRUE(session.Set(ICAP_PIXELTYPE, TWPT_GRAY));
    const auto settings = session.TakeCustomDSData();
    ASSERT_TRUE(settings && session.CloseSource());

    // The source is closed here, and the next line can read from it without another OpenSource.
    // The depth of 8 follows from the grey pixel type saved in the settings.
    EXPECT_TRUE(session.SetCustomDSData(*settings));
    EXPECT_EQ(session.CapGetCurrentValue(ICAP_BITDEPTH), 8);
    EXPECT_FALSE(session.SetCustomDSData(AsBytes("another driver's")));
}

TEST_F(Capabilities, AreDescribedAsJson) {
    // A number and a text holding a number both name a capability, while true and 3.5 are passed
    // over without an entry. The unsupported 4360 gets an entry with its label alone. The page
    // count of -1 appears as 4294967295, its 32 bits read without a sign.
    const Json::Value answer = Describe(R"([1, "258", true, 3.5, 4435, 4120, 4360])");
    EXPECT_EQ(answer, JsonOf(R"({"errorCode": 0, "errorString": "Successful", "response": [
        {"capability": {"value": 1, "label": "Pages to scan"}, "query": ["get", "set", "reset"],
         "conType": {"value": 5, "label": "TWON_ONEVALUE"}, "valueType": {"value": 1, "label": "TWTY_INT16"},
         "curValue": 4294967295},
        {"capability": {"value": 258, "label": "Units"}, "query": ["get", "set", "reset"],
         "conType": {"value": 4, "label": "TWON_ENUMERATION"}, "valueType": {"value": 4, "label": "TWTY_UINT16"},
         "curValue": {"value": 0, "label": "Inches"}, "curIndex": 0, "defIndex": 0,
         "enums": [{"value": 0, "label": "Inches"}, {"value": 1, "label": "Centimeters"}]},
        {"capability": {"value": 4435, "label": "JPEG quality"}, "query": ["get", "set", "reset"],
         "conType": {"value": 6, "label": "TWON_RANGE"}, "valueType": {"value": 1, "label": "TWTY_INT16"},
         "minValue": 1, "maxValue": 100, "stepSize": 1, "defValue": 85, "curValue": 85},
        {"capability": {"value": 4120, "label": "Alarms"}, "query": ["get", "set", "reset"],
         "conType": {"value": 3, "label": "TWON_ARRAY"}, "valueType": {"value": 4, "label": "TWTY_UINT16"},
         "values": [{"value": 5, "label": "Paper Jam"}]},
        {"capability": {"value": 4360, "label": "ICAP_GAMMA"}}]})"));

    const Json::ArrayIndex described = Describe("")["response"].size();
    ASSERT_TRUE(session.SetCapability(CAP_SUPPORTEDCAPS) && session.CapGet());
    // An empty request describes all supported capabilities except the list of them itself, hence
    // one fewer.
    EXPECT_EQ(described, area.ItemCount() - 1);

    Reopen(R"("unsupported": [4101])");
    // Without the list of supported capabilities the request for all of them fails as a whole.
    EXPECT_EQ(Describe("{}")["errorCode"], -1013);
}

// The unsupported capability comes first, last, in the middle and twice in a row, so a label
// carried over from a neighbouring entry would show.
TEST_F(Capabilities, EachLabelDependsOnItsOwnCapabilityAlone) {
    // The source lacks 4360, which is then named by its number.
    const std::pair<std::string, std::vector<std::string>> cases[] = {
        {"[1]", {"Pages to scan"}},
        {"[4360, 1]", {"ICAP_GAMMA", "Pages to scan"}},
        {"[257, 4360, 1]", {"Colour mode", "ICAP_GAMMA", "Pages to scan"}},
        {"[4360, 4360, 257]", {"ICAP_GAMMA", "ICAP_GAMMA", "Colour mode"}},
        {"[1, 4360]", {"Pages to scan", "ICAP_GAMMA"}},
    };
    for (const auto& [ids, labels] : cases) {
        const Json::Value answer = Describe(ids);
        std::vector<std::string> answered;
        for (const Json::Value& entry : answer["response"]) {
            answered.push_back(entry["capability"]["label"].asString());
        }
        EXPECT_EQ(answered, labels) << ids;
    }
}

// The answers keep the order of the request although the setting does not: the depth comes first
// and still succeeds, because the pixel type is set before it. The 1 in third place is the earlier
// feeder entry, which gets no error code because the later one replaces it.
TEST_F(Capabilities, ABatchIsSetInTheOrderOfDependence) {
    // A depth of 8 is refused until the pixel type is grey; the first of the two for the feeder does not count.
    EXPECT_THAT(Results(R"({"capability": 4395, "curValue": 8, "conType": 5}, {"capability": 257, "curValue": 1},
                           {"capability": 4098, "curValue": 9}, {"capability": 4098, "curValue": false},
                           {"capability": 1, "curValue": 4294967295}, {"capability": 4096, "curValue": "Müller"},
                           {"capability": 4372, "curValue": {"left": 0, "top": 0, "right": 2.5, "bottom": 3}})"),
                ElementsAre(0, 0, 1, 0, 0, 0, 0));
    const Json::Value now = Describe("[4096, 4372]")["response"];
    EXPECT_EQ(now[0]["curValue"], "Müller");
    EXPECT_EQ(now[1]["curValue"]["right"], 2.5);
}

TEST_F(Capabilities, AFailingEntryStopsTheBatchUnlessIgnored) {
    const std::string entries = R"({"capability": 4376, "curValue": 150}, {"capability": 257, "curValue": 77})";
    // The pixel type is tried first although it comes second. Its failure stops the batch, so the
    // resolution gets no code. With "IGNORE", in any case of letters, the resolution is still set
    // and the session reports success.
    EXPECT_THAT(Results(entries), ElementsAre(1, -1034));
    EXPECT_EQ(session.GetErrorCode(), ErrorCode::InvalidValue);
    EXPECT_THAT(Results(entries, "IGNORE"), ElementsAre(0, -1034));
    EXPECT_EQ(session.GetErrorCode(), ErrorCode::Success);
    EXPECT_THAT(
        Results(R"({"capability": 257, "values": [], "exception": "ignore"}, {"capability": 4360, "curValue": 1})"),
        ElementsAre(-1010, -1013));
}

TEST_F(Capabilities, ATextIsANumberWhereTheItemsAreNumbers) {
    const std::pair<std::string, int> cases[] = {{R"("1")", TWPT_GRAY}, {R"(" 2 ")", TWPT_RGB}, {R"("0")", TWPT_BW}};
    for (const auto& [text, pixelType] : cases) {
        EXPECT_THAT(Results(R"({"capability": 257, "curValue": )" + text + "}"), ElementsAre(0)) << text;
        EXPECT_EQ(session.CapGetCurrentValue(ICAP_PIXELTYPE), pixelType) << text;
    }
    // Where the items have fractions, so may the text.
    EXPECT_THAT(Results(R"({"capability": 4353, "curValue": " -7.5e1 "})"), ElementsAre(0));
    EXPECT_EQ(session.CapGetCurrentValue(ICAP_BRIGHTNESS), -75);

    // Remembers how many calls the scanner has seen, so that only those made for the texts below
    // are searched.
    const size_t calls = scanner.Trace().size();
    // For whole-number items even "2.0" is refused, and a single bad text in "values" refuses the
    // entire entry.
    for (const char* entry : {R"({"capability": 257, "curValue": "colour"})", R"({"capability": 257, "curValue": ""})",
                              R"({"capability": 257, "curValue": "2abc"})", R"({"capability": 257, "curValue": "0x2"})",
                              R"({"capability": 257, "curValue": "2.0"})",
                              R"({"capability": 4376, "values": ["150", "x"], "conType": 4})"}) {
        EXPECT_THAT(Results(entry), ElementsAre(-1034)) << entry;
    }
    const std::vector<std::string> trace = scanner.Trace();
    // The refusal has to come before anything is sent: no set call reaches the source, and the
    // pixel type stays as the last good case left it.
    EXPECT_THAT(std::span(trace).subspan(calls), Not(Contains(HasSubstr("CAPABILITY SET"))));
    EXPECT_EQ(session.CapGetCurrentValue(ICAP_PIXELTYPE), TWPT_BW);
}

TEST_F(Capabilities, TheListOfCapabilitiesIsDescribedWhenAskedFor) {
    ASSERT_TRUE(session.SetCapability(CAP_SUPPORTEDCAPS) && session.CapGet());
    const uint32_t supported = area.ItemCount();
    const Json::Value list = Describe("[4101]")["response"][0];
    EXPECT_EQ(list["values"].size(), supported);
    // Inside the list a capability carries its constant name, not the label "Pages to scan" that
    // it has as an entry of its own.
    EXPECT_EQ(list["values"][0], JsonOf(R"({"value": 1, "label": "CAP_XFERCOUNT"})"));
}

TEST_F(Capabilities, ASourceThatEnumeratesItsFramesJudgesANewOne) {
    Reopen(R"("framesEnumerated": true)");
    const std::string frame = R"("curValue": {"left": 1, "top": 0, "right": 5, "bottom": 6})";
    // The frame is taken as a single value although the source lists its frames, and afterwards it
    // is the only one on that list.
    EXPECT_THAT(Results(R"({"capability": 4372, )" + frame + "}"), ElementsAre(0));
    const Json::Value now = Describe("[4372]")["response"][0];
    EXPECT_EQ(now["conType"]["value"], TWON_ENUMERATION);
    EXPECT_EQ(now["enums"], JsonOf(R"([{"left": 1.0, "top": 0.0, "right": 5.0, "bottom": 6.0}])"));

    Reopen(R"("framesEnumerated": true, "ownContainersOnly": true)");
    // The result is 1 here instead of 0. The frame that is too wide is refused with a code, and
    // the read at the end still shows a right edge of 5, not 50.
    EXPECT_THAT(Results(R"({"capability": 4372, )" + frame + "}"), ElementsAre(1));
    EXPECT_THAT(Results(R"({"capability": 4372, "curValue": {"left": 1, "top": 0, "right": 50, "bottom": 6}})"),
                ElementsAre(-1010));
    EXPECT_EQ(Describe("[4372]")["response"][0]["curValue"]["right"], 5.0);
}

TEST_F(Capabilities, ASourceThatRefusesASingleValueGetsItsOwnContainer) {
    Reopen(R"("ownContainersOnly": true)");
    // The results are 1 and not 0, but the values do arrive, as the reads below show. The text
    // "bayer" finds the item "Bayer" regardless of case.
    EXPECT_THAT(
        Results(R"({"capability": 4386, "curValue": 5, "values": [1, 5, 7]}, {"capability": 4376, "curValue": 75},
                           {"capability": 4361, "curValue": "bayer"})"),
        ElementsAre(1, 1, 1));
    EXPECT_EQ(session.CapGetCurrentValue(ICAP_SUPPORTEDSIZES), TWSS_A5);
    EXPECT_EQ(session.CapGetCurrentValue(ICAP_XRESOLUTION), 75);
    EXPECT_EQ(Describe("[4361]")["response"][0]["curValue"], "Bayer");
}

TEST_F(Capabilities, AMalformedRequestSetsNothingAndSaysWhy) {
    // Puts a valid entry for the pixel type before the faulty one. If entries were set while the
    // request is still being checked, the type would change to 0, which the last line of the test
    // rules out.
    const auto second = [](const std::string& entry) {
        return R"({"capabilities": [{"capability": 257, "curValue": 0}, )" + entry + "]}";
    };
    const std::pair<std::string, std::string> cases[] = {
        {R"({"exception": "stop"})", R"("exception" accepts "fail" or "ignore", current is "stop")"},
        {"{}", R"("capabilities" accepts an capability array, current is null)"},
        {second("7"), "Capability settings should be an object, current is 7"},
        {second(R"({"capability": 1})"),
         R"(Capability settings does not contain "values" value, current is {"capability":1})"},
        {second(R"({"capability": "1"})"), R"("capability" accepts an unsigned integer, current is "1")"},
        {second(R"({"capability": 1, "values": 2})"), R"("values" accepts an array, current is 2)"},
        {second(R"({"capability": 1, "values": [1, "a"]})"),
         R"("values" accepts an array (same type), current is [1,"a"])"},
        {second(R"({"capability": 1, "curValue": 1, "conType": 9})"),
         R"("conType" value out of supported range, current is 9)"},
        {second(R"({"capability": 1, "curValue": 1, "stepSize": "1"})"),
         R"("stepSize" accepts an numeric, current is "1")"},
        {second(R"({"capability": 1, "curValue": {"left": 1}})"),
         R"(Capability value only accepts {"left":x, "top":x, "right":x, "bottom":x}, current is {"left":1})"},
        {second(R"({"capability": -1, "curValue": 1})"), ""},
    };
    for (const auto& [request, message] : cases) {
        EXPECT_EQ(Apply(request)["errorString"].asString(), message);
        // Each case ends with the same error code, so only the message, which usually quotes the
        // offending part, tells them apart.
        EXPECT_EQ(session.GetErrorCode(), ErrorCode::InvalidValue) << request;
    }

    std::string tooMany = "0";
    // One zero to begin with and one more per round make exactly kMaxCapItems values.
    for (uint32_t count = 1; count < kMaxCapItems; ++count) {
        tooMany += ",0";
    }
    EXPECT_THAT(Apply(second(R"({"capability": 1, "values": [)" + tooMany + "]}"))["errorString"].asString(),
                HasSubstr("(max size 1000)"));
    EXPECT_EQ(session.CapGetCurrentValue(ICAP_PIXELTYPE), TWPT_RGB);
}
