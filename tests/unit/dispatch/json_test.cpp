/*
 * Checks how JSON values become C++ values and how the text of a request becomes a command with an
 * id, a name and parameters. JsonTo reports a refusal as an empty optional, whereas JsonToInt64
 * has only 0 for it. The last test checks how a command's class follows from its name, and how an
 * OCR job may be recognised by its parameters instead.
 */
#include "dispatch/json_converters.h"
#include "test_service.h"

namespace {

// An expected value of {} means that the conversion is refused, which differs from a zero or an
// empty text.
template <class T>
void ExpectConversions(std::initializer_list<std::pair<const char*, std::optional<T>>> cases) {
    for (const auto& [json, expected] : cases) {
        EXPECT_EQ(JsonTo<T>(JsonOf(json)), expected) << json;
    }
}

// A number that does not fit its type is refused, and not wrapped or cut to another.
TEST(JsonConverters, ReadWholeNumbersFromNumbersAndTexts) {
    // A text may have blanks around it but must otherwise be a whole number, so "2.0" is refused.
    // A JSON number is cut toward zero before its range is checked: -2.9 gives -2, and
    // 2147483647.5 still fits.
    ExpectConversions<int32_t>({{R"("0")", 0},
                                {R"("00")", 0},
                                {R"(" -12 ")", -12},
                                {R"("abc")", {}},
                                {R"(" -12abc")", {}},
                                {R"("0x10")", {}},
                                {R"("2.0")", {}},
                                {R"("")", {}},
                                {R"("99999999999")", {}},
                                {R"("-2147483648")", INT32_MIN},
                                {"-2.9", -2},
                                {"2147483647.5", INT32_MAX},
                                {"2147483648", {}},
                                {"4294967297", {}},
                                {R"("4294967297")", {}},
                                {"1e300", {}},
                                {"true", {}},
                                {"null", {}}});
    // Negative values down to the signed minimum are accepted and taken modulo 2^32: -1 gives
    // 4294967295 and -2147483648 gives 0x80000000. One less is refused, as is 2^32 itself.
    ExpectConversions<uint32_t>({{R"("-1")", UINT32_MAX},
                                 {"-2147483648", 0x80000000},
                                 {"4294967295", UINT32_MAX},
                                 {R"("4294967295")", UINT32_MAX},
                                 {"4294967296", {}},
                                 {"-2147483649", {}},
                                 {R"("x")", {}},
                                 {"[]", {}}});
    // The same rule at 16 bits: "-1" gives 65535, and -32769 lies one below the signed minimum.
    ExpectConversions<uint16_t>(
        {{"65535", 65535}, {R"("-1")", 65535}, {"70000", {}}, {"-32769", {}}, {R"("2abc")", {}}, {"false", {}}});
    // A text is read as a character here, so "A" gives its code 65 and an empty text gives 0.
    // Unlike the wider types, a number with a fraction is refused and not cut.
    ExpectConversions<uint8_t>({{R"("A")", 65}, {R"("")", 0}, {"255", 255}, {"300", {}}, {"5.0", 5}, {"5.5", {}}});
    EXPECT_EQ(JsonToInt64(12345), 12345);
    EXPECT_EQ(JsonToInt64("5000000000"), 5000000000);
    EXPECT_EQ(JsonToInt64(-7.9), -7);
    // A caller cannot tell this 0 for unreadable input from a real zero.
    EXPECT_EQ(JsonToInt64("12345x"), 0);
    EXPECT_EQ(JsonToInt64(true), 0);
}

TEST(JsonConverters, ReadTheOtherTypes) {
    // Numbers are cut to whole ones first, so 0.5 is false and -1 is true. The text "1" is false,
    // and null counts as false while an array is refused.
    ExpectConversions<bool>(
        {{R"("TRUE")", true}, {R"("1")", false}, {"0.5", false}, {"-1", true}, {"null", false}, {"[]", {}}});
    ExpectConversions<double>(
        {{R"(" -1.5e1 ")", -15}, {R"("1.5x")", {}}, {R"("x")", {}}, {R"("nan")", {}}, {"2", 2}, {"true", {}}});
    // A float ends near 3.4e38, so 1e39 is refused and does not become infinity.
    ExpectConversions<float>({{"1e38", 1e38F}, {"1e39", {}}, {R"("-1e300")", {}}});
    // Numbers are written with six decimals and arrays as compact JSON, while an object is
    // refused. A text with a zero character is refused as well: code that reads up to the first
    // zero would see "a.jpg" and miss the ".exe" behind it.
    ExpectConversions<std::string>({{"5", "5.000000"},
                                    {"null", "NULL"},
                                    {"false", "false"},
                                    {"[1, 2]", "[1,2]"},
                                    {R"("a.jpg\u0000.exe")", {}},
                                    {R"("0,0\u0000junk")", {}},
                                    {"{}", {}}});
}

// The rows fix which member wins: "event" before "method" before "property", and "webviewuid"
// before "jobuid". An "id" of null still counts as present and gives an empty id, with no fallback
// to "jobuid". A parameter that is no array gives none, "result" can supply the list, and text
// after the closing brace is ignored.
TEST(JsonCommand, FindsItsIdNameAndParameters) {
    const struct {
        const char* text;
        const char* id;
        const char* name;
        std::vector<Json::Value> parameters;
    } cases[] = {
        {R"({"id":5,"method":"A","event":"B","parameter":[1,"x"]})", "5", "B", {1, "x"}},
        {R"({"jobuid":"j","webviewuid":"w","property":"P","method":"M"})", "w", "M", {}},
        {R"({"id":null,"jobuid":"j","property":"P","parameter":7})", "", "P", {}},
        {R"({"id":"1","event":"E","result":[2]} and more)", "1", "E", {JsonOf("[2]")}},
    };
    for (const auto& [text, id, name, parameters] : cases) {
        JsonCommand request(text);
        EXPECT_EQ(request.GetId(), id) << text;
        const CommandStruct command = request.ParseCommandStruct().value();
        EXPECT_EQ(command.method, name) << text;
        EXPECT_EQ(command.parameters, parameters) << text;
    }
    // The closing brace is missing, so there is no command at all.
    EXPECT_FALSE(JsonCommand(R"({"id":"1","method":"M")").ParseCommandStruct());
}

TEST(CommandClasses, FollowFromTheNameOrTheParameters) {
    // Case does not matter, but neighbouring names do not match by accident: "AcquireImages" is no
    // scan and "Reload" is no load.
    const std::pair<const char*, CommandClass> cases[] = {
        {"acquireimage", CommandClass::Scan},   {"AcquireImages", CommandClass::Other},
        {"FTPDownloadEx", CommandClass::Load},  {"Reload", CommandClass::Other},
        {"CaptureImage", CommandClass::Save},   {"UploadFormData", CommandClass::Save},
        {"SetFrameRate", CommandClass::Webcam}, {"GetFrameRate", CommandClass::Other},
        {"SetCancel", CommandClass::Immediate},
    };
    for (const auto& [name, expected] : cases) {
        EXPECT_EQ(ClassifyCommand(name), expected) << name;
    }
    // The first parameter may be JSON as text or as an object. The last case carries a second
    // parameter and is no OCR job.
    EXPECT_TRUE(IsOcrJob({.method = "runCommand", .parameters = {R"({"command":"ocronnx"})"}}));
    EXPECT_TRUE(IsOcrJob({.method = "runCommand", .parameters = {JsonOf(R"({"command":"DetectPageOrientation"})")}}));
    EXPECT_FALSE(IsOcrJob({.method = "runCommand", .parameters = {R"({"command":"OCROnnx"})", 1}}));
}

}  // namespace
