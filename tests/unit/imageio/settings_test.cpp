/*
 * Checks how settings are turned into text, read back and guarded against bad values. The PDF
 * information is tested through free functions, the rest through setters of the fixture's
 * `m_service`, whose effect is read with `GetSettings`. A refused value must leave the earlier one
 * in place, so several tests set a good value, try a bad one and then compare the whole text. Two
 * further tests cover the checking of index lists and the end of the cache folder.
 */
#include "foundation/json.h"
#include "service_operator.h"

namespace {

using Settings = ImageIoTest;

TEST(PdfInfo, BecomesTheModulesSettings) {
    SPdfInfo info{.version = "1.7", .title = "A \"scan\"", .author = "me"};
    // The version goes out as a whole number, "1.7" as 17, and quotes in the title stay escaped.
    // The quality stands at the end.
    EXPECT_EQ(BuildPdfInfoJson(info, 5, 60),
              R"({"author":"me","compression":5,"creator":"","creationDate":"","keyWords":"","modifiedDate":"",)"
              R"("producer":"","subject":"","title":"A \"scan\"","version":17,"quality": 60})");
    info.version = " 1.4 ";
    // The blanks around the version are ignored. Without a quality the member is left out
    // altogether, so the text ends with the version.
    EXPECT_THAT(BuildPdfInfoJson(info, 0, std::nullopt), testing::EndsWith(R"("version":14})"));
    // A version counts only if the whole text is a plain number, so "1.4junk" is not read as 1.4.
    // Whatever cannot be used becomes 15.
    for (const char* unusable : {"", "x", "-2", "1e99", "1.4junk", "1,4", "1.4.1", "0x1"}) {
        info.version = unusable;
        EXPECT_THAT(BuildPdfInfoJson(info, 0, std::nullopt), testing::EndsWith(R"("version":15})")) << unusable;
    }
}

TEST(PdfInfo, IsReadFromWhateverTheModuleReports) {
    // A number is taken as text, an array is passed over, and text is cut at 255 characters, here
    // from 300. The version that is not mentioned stays empty.
    const auto info = ParsePdfInfoJson(R"({"title":5,"subject":[],"author":")" + std::string(300, 'a') + "\"}");
    EXPECT_EQ(info, (SPdfInfo{.version = "", .title = "5", .author = std::string(255, 'a')}));
    // When there is nothing to report the result is empty, which callers can tell from an
    // information record with blank fields.
    for (const char* useless : {"{}", "[1]", "{", ""}) {
        EXPECT_FALSE(ParsePdfInfoJson(useless)) << useless;
    }
}

TEST_F(Settings, ReadOptionSettersEditOneMemberOfTheText) {
    EXPECT_TRUE(m_service.SetPDFConvertMode(4));
    EXPECT_TRUE(m_service.SetPDFResolution(300));
    EXPECT_TRUE(m_service.SetPDFPassword("secret"));
    EXPECT_TRUE(m_service.SetPDFPassword(std::nullopt));
    // 4 is the highest mode and 0 is no resolution. The text compared below still has 4 and 300.0,
    // so the refused calls changed nothing.
    EXPECT_FAILS(m_service.SetPDFConvertMode(5), ErrorCode::ValueOutOfRange);
    EXPECT_FAILS(m_service.SetPDFResolution(0), ErrorCode::ValueOutOfRange);

    const PdfReadOptions options = m_service.GetSettings().pdfRead;
    // After `std::nullopt` the password in use is no longer "secret", although the text still
    // carries that member.
    EXPECT_EQ(options.Password(), "");
    EXPECT_EQ(options.Json(), R"({"convertMode":4,"password":"secret","renderOptions":{"maxHeight":0,"maxWidth":0,)"
                              R"("renderAnnotations":false,"renderGrayscale":false,"resolution":300.0}})");
}

// A setter keeps members it does not know, such as "x". A "renderOptions" that is no object is
// replaced by one, and text that is no JSON object at all gives way to a new object.
TEST_F(Settings, ReadOptionSettersSurviveAnyText) {
    const std::pair<const char*, const char*> cases[] = {
        {R"({"x":1,"renderOptions":"?"})", R"({"renderOptions":{"resolution":72.0},"x":1})"},
        {"[1]", R"({"renderOptions":{"resolution":72.0}})"},
        {"{", R"({"renderOptions":{"resolution":72.0}})"},
    };
    for (const auto& [before, after] : cases) {
        m_service.SetPDFReaderOptions(before);
        EXPECT_TRUE(m_service.SetPDFResolution(72));
        EXPECT_EQ(m_service.GetSettings().pdfRead.Json(), after);
    }
}

TEST_F(Settings, AnEmptyObjectClearsThePdfSaveSettings) {
    m_service.SetPDFSettings(R"({"pageType":1})");
    // Empty text is refused and keeps the old settings; clearing them takes an empty object.
    EXPECT_FAILS(m_service.SetPDFSettings(""), ErrorCode::InvalidValue);
    EXPECT_EQ(m_service.GetSettings().pdfSaveSettings, R"({"pageType":1})");
    EXPECT_TRUE(m_service.SetPDFSettings("{}"));
    EXPECT_EQ(m_service.GetSettings().pdfSaveSettings, "");
}

TEST_F(Settings, IndexListsAreCheckedAgainstTheList) {
    using Numbers = std::vector<int32_t>;
    // A list has no truth value of its own, so its size is tested: a failure gives an empty list.
    EXPECT_FAILS(m_service.BuildIndexList(kAllImages).size(), ErrorCode::NoImage);
    AddPages(2);
    EXPECT_EQ(m_service.BuildIndexList(kAllImages), (Numbers{0, 1}));
    // Repeated numbers and their order are kept, since the same image may be wanted twice.
    EXPECT_EQ(m_service.BuildIndexList(Numbers{1, 1, 0}), (Numbers{1, 1, 0}));
    for (const Numbers& wrong : {Numbers{-1, 0}, Numbers{0, 2}, Numbers{}}) {
        EXPECT_FAILS(m_service.BuildIndexList(wrong).size(), ErrorCode::InvalidIndex);
    }
    m_service.SetImageIdMode(true);
    // In id mode the numbers are not compared with the list, so even an id that no image has
    // passes.
    EXPECT_EQ(m_service.BuildIndexList(Numbers{99999}), Numbers{99999});
}

TEST_F(Settings, TheCacheFolderGoesWithTheOperator) {
    {
        CImageOperator client;
        client.SetImageCacheFolder(m_folder / "cache");
        WriteTestFile(client.MakeCacheTempPath(), "an upload");
    }
    // The block above ended the operator. Not just the upload but also the "cache" folder itself
    // must be gone.
    EXPECT_TRUE(FileNames().empty());
}

}  // namespace
