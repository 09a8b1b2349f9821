/*
 * Checks the text helpers: encodings, string editing, host names, URLs, numbers, error texts and
 * JSON. Most tests are tables of input and expected output that ExpectResults runs through one
 * function, with an empty optional standing for refused input. Many rows pin down lenient
 * behaviour that a stricter rewrite would change, so a row that looks odd is still part of what
 * callers get.
 */
#include <gmock/gmock.h>
#include <json/writer.h>

#include "foundation/error_text.h"
#include "foundation/json.h"
#include "foundation/number_range.h"
#include "foundation/punycode.h"
#include "foundation/string_utils.h"
#include "foundation/text_encoding.h"
#include "foundation/url.h"
#include "support/captured_log.h"

using namespace std::literals;
using testing::HasSubstr;
using testing::Not;

namespace {

using Texts = std::vector<std::string>;
using MaybeText = std::optional<std::string>;

// Expects `function` to turn the first of each pair into the second.
template <class Output, class Input = std::string_view>
void ExpectResults(const auto& function, const std::vector<std::pair<Input, Output>>& cases) {
    // Output has to be named at each call, as it cannot be deduced from a braced list. The input
    // is printed on failure, since the expected value alone does not tell which row it was.
    for (const auto& [input, expected] : cases) {
        EXPECT_EQ(function(input), expected) << testing::PrintToString(input);
    }
}

TEST(TextEncoding, AcceptsOverlongUtf8AndNothingElseThatIsMalformed) {
    // An overlong form is decoded: C1 81 gives 0x41, "A". C0 80 gives a zero character, which ends
    // the text, whereas a plain zero byte is kept. Everything else malformed empties the whole
    // result, even after a good "a": a missing or stray continuation byte, an encoded surrogate,
    // or F4 90 80 80, which would be 0x110000 and so beyond the last code point.
    ExpectResults<std::wstring>(Utf8ToWString, {
                                                   {"\xC3\xA9\xF0\x9F\x98\x80", L"\xE9\xD83D\xDE00"},
                                                   {"a\0b"sv, L"a\0b"s},
                                                   {"\xC1\x81\xE2\x82\xAC\xF0\x9F\x98\x80", L"A\x20AC\xD83D\xDE00"},
                                                   {"a\xC0\x80z", L"a"},
                                                   {"\xE9\x41", L""},
                                                   {"a\xED\xA0\x80", L""},
                                                   {"a\xF4\x90\x80\x80", L""},
                                                   {"a\x80", L""},
                                                   {"a\xE2\x82", L""},
                                               });
}

TEST(TextEncoding, ConvertsBackAndThroughTheAnsiCodePage) {
    EXPECT_EQ(WStringToUtf8(L"\xE9\xD83D\xDE00"), "\xC3\xA9\xF0\x9F\x98\x80");
    // In this direction a lone surrogate only ends the text, and what came before it is kept.
    EXPECT_EQ(WStringToUtf8(L"ab\xD800z"), "ab");
    EXPECT_EQ(AnsiToUtf8String(Utf8ToAnsiString("caf\xC3\xA9")), "caf\xC3\xA9");
    // Text that is not UTF-8 comes back byte for byte, not emptied as in the conversion to wide
    // characters.
    EXPECT_EQ(Utf8ToAnsiString("\xE9\x41"), "\xE9\x41");
}

TEST(Strings, SearchesSplitsAndEdits) {
    // The match at 0 breaks off at the third character, and the search has to go on from 1, not
    // from where it broke off.
    EXPECT_EQ(FindStringInText("aaab", "aab"), 1u);
    EXPECT_EQ(FindStringInText("xABCx", "abc"), std::nullopt);
    EXPECT_EQ(FindStringInText("xABCx", "abc", Case::Insensitive), 1u);
    // An empty search text counts as not found, unlike with std::string::find, which would give 0.
    EXPECT_EQ(FindStringInText("x", ""), std::nullopt);
    EXPECT_FALSE(EndsWith("df", ".pdf"));
    EXPECT_TRUE(EndsWith("a.PDF", ".pdf", Case::Insensitive));

    // A separator ends an item, so nothing follows a final one: "," gives one empty item and an
    // empty text gives none. Empty items at the start and in the middle are kept.
    ExpectResults<Texts>([](auto text) { return SplitString(text, ','); },
                         {{"a,b,,c,", {"a", "b", "", "c"}}, {",a", {"", "a"}}, {",", {""}}, {"", {}}});

    std::string text = "aab";
    // The replacement contains the text that is searched for, so the search has to go on behind
    // what was inserted, or it would never end.
    ReplaceAll(text, "a", "ab");
    EXPECT_EQ(text, "ababb");
    EXPECT_EQ(TrimBlanks(" \ta b\t"), "a b");
    EXPECT_EQ(TrimCharBothEnds("xx", 'x'), "");
    // Only one separator is taken off, but blanks after it go as well.
    EXPECT_EQ(TrimTrailingSeparators("C:\\x\\/"), "C:\\x\\");
    EXPECT_EQ(TrimTrailingSeparators("C:\\x\\ "), "C:\\x");
}

TEST(Strings, FixedArraysAreNeverOverrun) {
    // The array is full and has no terminator, so FixedText must stop at its size.
    char array[4] = {'w', 'x', 'y', 'z'};
    EXPECT_EQ(FixedText(array), "wxyz");
    // A text of four characters leaves no room for the terminator: it is cut to "abc", and the
    // result reports the cut.
    EXPECT_FALSE(CopyToFixedText(array, "abcd"));
    EXPECT_STREQ(array, "abc");
    EXPECT_TRUE(CopyToFixedText(array, "a"));
    // The rest is filled with zeros, so that nothing of the longer text before it stays in the
    // array.
    EXPECT_EQ(std::string_view(array, 4), "a\0\0\0"sv);
}

TEST(Punycode, EncodesEachLabel) {
    // Each label is converted on its own and ASCII letters keep their case, as in "Example" and
    // "3B". One dot at the end is dropped, but an empty label in the middle, malformed UTF-8 or an
    // overlong name gives no result. An empty name is not an error and stays empty.
    ExpectResults<MaybeText, std::string>(HostNameToPunycode,
                                          {
                                              {"www.bücher.Example.", "www.xn--bcher-kva.Example"},
                                              {"他们为什么不说中文", "xn--ihqwcrb4cv8a8dqg056pqjye"},
                                              {"3年B組金八先生", "xn--3B-ww4c5e180e575a65lsy2b"},
                                              {"😀.example", "xn--e28h.example"},
                                              {"", ""},
                                              {"a..b", std::nullopt},
                                              {"\xE9.example", std::nullopt},
                                              {std::string(260, 'a'), std::nullopt},
                                          });
}

TEST(Url, DecodesLooselyForValuesAndStrictlyForPaths) {
    // The two characters after % are read leniently as a number: "9z" and " 9" both give 9, a tab,
    // and "-1" gives 0xFF. If a pair holds no number or is cut short, the whole text comes back
    // undecoded, which is why "%41%zz+" keeps even its good escape and its plus sign.
    ExpectResults<std::string>(UrlDecode, {
                                              {"a%41+%c3%A9", "aA é"},
                                              {"%41%zz+", "%41%zz+"},
                                              {"100%", "100%"},
                                              {"%4", "%4"},
                                              {"%9z% 9%-1", "\t\t\xFF"},
                                          });
    // Here only two real hex digits make an escape and anything else stays as written, so in
    // "%%41" the first % remains and the rest becomes "A". An encoded zero byte gives no result,
    // because a C string would end there and "a.exe%00.jpg" would turn into "a.exe".
    ExpectResults<MaybeText>(UrlDecodeCString, {
                                                   {"a%41+", "aA "},
                                                   {"%zz%4g%%41%4", "%zz%4g%A%4"},
                                                   {"a.exe%00.jpg", std::nullopt},
                                               });
    EXPECT_EQ(UrlEncode("a b~é/-._"), "a%20b~%c3%a9%2f-._");
}

TEST(Url, FindsTheFirstQueryFieldOfAName) {
    // Names are decoded before they are compared, so "%61" is "a", and the first match wins over
    // the later "a=3". A field without a value, or with a second equals sign, counts as present
    // but empty. Fields are also found after & without any question mark, but not in a text that
    // has no slash. Case matters.
    ExpectResults<MaybeText>([](auto url) { return GetUrlQueryValue(url, "a"); }, {
                                                                                      {"/x?b=2&&%61=1+%32&a=3", "1 2"},
                                                                                      {"http://h/?a=1", "1"},
                                                                                      {"/x?a", ""},
                                                                                      {"/x?a=1=2", ""},
                                                                                      {"/x&a=1", "1"},
                                                                                      {"x?a=1", std::nullopt},
                                                                                      {"/x?A=1", std::nullopt},
                                                                                  });
}

TEST(NumberText, IsANumberOnlyWhenAllOfItIsOne) {
    // Blanks and line ends around the number are allowed, but all the rest must belong to it. A
    // value that does not fit gives no result rather than the nearest limit: INT64_MIN passes,
    // INT64_MAX + 1 does not.
    ExpectResults<std::optional<int64_t>>(ParseDecimalText<int64_t>, {
                                                                         {"7", 7},
                                                                         {" \t-12\r\n", -12},
                                                                         {"+0", 0},
                                                                         {"007", 7},
                                                                         {"-9223372036854775808", INT64_MIN},
                                                                         {"9223372036854775808", {}},
                                                                         {"2abc", {}},
                                                                         {" 2abc", {}},
                                                                         {"0x2", {}},
                                                                         {"2.0", {}},
                                                                         {"1e3", {}},
                                                                         {"2 3", {}},
                                                                         {"--2", {}},
                                                                         {"+-2", {}},
                                                                         {"-", {}},
                                                                         {"", {}},
                                                                         {" ", {}},
                                                                     });
    // Words for infinity and NaN, hex and a decimal comma are refused, and so is 1e999, which is
    // too large for a double.
    ExpectResults<std::optional<double>>(ParseDecimalText<double>, {
                                                                       {" 2.5 ", 2.5},
                                                                       {"-.5", -0.5},
                                                                       {"+2.", 2.0},
                                                                       {"1e3", 1000.0},
                                                                       {"2", 2.0},
                                                                       {"2.5x", {}},
                                                                       {"0x2", {}},
                                                                       {"1e", {}},
                                                                       {"1e999", {}},
                                                                       {".", {}},
                                                                       {"inf", {}},
                                                                       {"-nan", {}},
                                                                       {"1,5", {}},
                                                                   });
    // Hex is accepted without a prefix if the text starts with a digit: "1A" is 16 + 10 = 26, but
    // "FF" is refused and "12" remains decimal. Negative numbers wrap around, so -1 becomes
    // UINT32_MAX. 2147483647 is refused although it would fit.
    ExpectResults<std::optional<uint32_t>>(ParseU32Text, {
                                                             {" 12 ", 12},
                                                             {"-1", UINT32_MAX},
                                                             {"1A", 26},
                                                             {"0x1a", 26},
                                                             {"-0x1A", static_cast<uint32_t>(-26)},
                                                             {"FF", {}},
                                                             {"0x", {}},
                                                             {"1.0", {}},
                                                             {"2147483647", {}},
                                                         });
}

TEST(NumberRange, ExpandsBoundedRanges) {
    const auto expand = [](auto text) {
        const SNumberRange range = ExpandNumberRange(text);
        // A question mark is added when the text was not taken for a number, which tells "FF?",
        // handed through as text, from "1A".
        return JoinStrings(range.items, ",") + (range.isNumber ? "" : "?");
    };
    // A reversed, open or far too long range gives no items but still counts as a number, so
    // callers have to expect an empty list. Without a bound, "0-2000000000" would fill the memory
    // with two billion texts.
    ExpectResults<std::string>(expand, {
                                           {"3-5", "3,4,5"},
                                           {"0x0A-0c", "10,11,12"},
                                           {" +1-2", "1,2"},
                                           {"1A", "1A"},
                                           {"FF", "FF?"},
                                           {"1z", "1z?"},
                                           {"", "?"},
                                           {"2147483647", "2147483647?"},
                                           {"5-3", ""},
                                           {"-3", ""},
                                           {"1--3", ""},
                                           {"0-2000000000", ""},
                                       });
}

TEST(ErrorText, ChoosesTheTextByTheCodesBand) {
    CErrorText errors;
    // Codes from -3000 downwards carry a system error: -68000 stands for 65000, which has no
    // message and is given as a number. Error 0 in that band, positive codes and some codes within
    // the other bands give an empty text.
    ExpectResults<std::string, int>([&](int code) { return errors.GetText(ErrorCode{code}); },
                                    {
                                        {0, "Successful."},
                                        {-1020, "The feeder is jammed."},
                                        {-2700, "Not a pdf file."},
                                        {-1200, "PDF format error or not supported."},
                                        {-1205, "A generic error occurred in GDI+."},
                                        {-2126, "Unknown error."},
                                        {-68000, "error code: 65000"},
                                        {-1232, ""},
                                        {-3000, ""},
                                        {-2207, ""},
                                        {5, ""},
                                    });
    // The text set here is what AddOnFailed yields afterwards, so it has to be set before that
    // code is looked up.
    errors.SetErrorString("from the module");
    EXPECT_EQ(errors.GetText(ErrorCode::AddOnFailed), "from the module");
    EXPECT_EQ(errors.GetText(ErrorCode::HttpProcessError, 404), "HTTP process error: 404");
    // The second argument is shown only if it can be an HTTP status; 600 is dropped along with the
    // colon.
    EXPECT_EQ(errors.GetText(ErrorCode::HttpProcessError, 600), "HTTP process error.");

    for (const uint32_t systemError : {2, 12002}) {
        const std::string text = errors.GetText(MakeSystemErrorCode(systemError));
        // The message must be a real one, not the numeric fallback, and without the line break
        // that system messages end with.
        EXPECT_THAT(text, Not(testing::AnyOf("", HasSubstr("error code"), HasSubstr("\r"), HasSubstr("\n"))));
    }
}

TEST(Json, TakesExactlyOneObjectOrArray) {
    // After the value only blanks and a zero byte may follow. A bare number or null is valid JSON
    // but is refused, since callers expect an object or an array.
    ExpectResults<bool>([](auto text) { return ParseJsonString(text).has_value(); }, {
                                                                                         {"{\"a\":1} \r\n", true},
                                                                                         {"[]\0"sv, true},
                                                                                         {"", false},
                                                                                         {"1", false},
                                                                                         {"null", false},
                                                                                         {"{}x", false},
                                                                                         {"{}\0x"sv, false},
                                                                                         {"{'a':1}", false},
                                                                                     });
    // Nesting this deep must come back as an ordinary failure, without exhausting the stack or
    // letting an exception out.
    EXPECT_FALSE(ParseJsonString(std::string(100'000, '[')));
}

TEST(Json, WritesCompactlyInKeyOrder) {
    Json::Value root = *ParseJsonString(R"({"x": 1, "a": [1, 2], "empty": 3})");
    // An empty list has to replace the 3 with [], neither leaving the old value nor writing null.
    SetJsonStringArray(root, "empty", {});
    SetJsonStringArray(root, "names", Texts{"b", "a"});
    EXPECT_EQ(SerializeJson(root), R"({"a":[1,2],"empty":[],"names":["b","a"],"x":1})");
}

TEST(Json, TheCompactFormIsTheLibrarysOwn) {
    Json::Value root =
        *ParseJsonString(R"({"": {}, "é\n": [[], null, true, false, -9223372036854775808, 0.1, 2.0, 1e300,
        18446744073709551615], "texts": ["", " ~/", "\"", "\\", "\u0000", "\u001f", "\u007f", "\ud83d\ude00"]})");
    // Assigning index 2 of a new array leaves null at 0 and 1, and the lone byte FF is not valid
    // UTF-8; both must come out just as the library writes them.
    root["gaps"][2] = "\xFF";
    root["unset"] = Json::Value(Json::stringValue);

    Json::StreamWriterBuilder library;
    // An empty indentation makes the library write without line breaks or blanks, the form that
    // SerializeJson has to match.
    library["indentation"] = "";
    EXPECT_EQ(SerializeJson(root), Json::writeString(library, root));
}

TEST(Json, LogsMalformedTextUnlessItMayHoldASecret) {
    // The log is captured from here on, so this has to stand before the first parse.
    const CapturedLog log;
    ParseJsonString("{quiet", JsonErrors::Quiet);
    ParseJsonString("{harmless");
    // The doubled comma makes the text malformed. Its value must stay out of the log; whether
    // anything else about it is logged is left open.
    ParseJsonString(R"({"accessToken": "c2VjcmV0",,)");
    EXPECT_THAT(log.Text(),
                testing::AllOf(HasSubstr("{harmless"), Not(HasSubstr("quiet")), Not(HasSubstr("c2VjcmV0"))));
}

}  // namespace
