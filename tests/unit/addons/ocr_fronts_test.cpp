/*
 * Drives the text readers, the orientation predictor and the check of the OCR manifest against a
 * temporary ServiceHome. One double module is installed under whatever name a front looks for, and
 * it echoes its input so that the tests can see what arrived. The failure tests add one needed
 * file at a time, and the next error message shows how far the front got.
 */
#include <gmock/gmock.h>

#include "addons/ocr_integrity.h"
#include "addons/ocr_reader.h"
#include "addons/orientation_predictor.h"
#include "foundation/digest.h"
#include "foundation/json_members.h"
#include "support/service_home.h"

using testing::ElementsAre;
using testing::FieldsAre;
using testing::Optional;
using testing::Pair;

namespace {

class OcrFronts : public testing::Test {
protected:
    void InstallDouble(std::string_view name) {
        home.Write(name, ReadTestFile(GetThisModuleFolder() + "doubles\\odd_recognition_module.dll"));
    }

    ServiceHome home;
    const ByteView file = AsBytes("an image");
};

TEST_F(OcrFronts, ReaderPassesTheOptionsOnAndTrustsNoCountOfTheAnswer) {
    InstallDouble("other.dll");
    home.Write("VelmaricOCR\\deu.traineddata", "data");
    COCRReader reader;
    reader.SetCustomDllPath("other.dll");
    reader.SetLanguage("deu");

    const auto result = reader.RecognizeMemory(file, {"text", 5, 6, 7, 8});
    ASSERT_TRUE(result) << reader.GetErrorString();
    // The double writes the language and the options it received into the document, which proves
    // that all of them were passed on in order.
    EXPECT_EQ(AsText(result->document), "deu text 5 6 7 8");
    // FieldsAre needs one matcher for each field of the struct, so a new field there has to be
    // added here too.
    const auto line = FieldsAre(FieldsAre(1, 2, 3, 4), ElementsAre(testing::Field(&SOcrWord::text, "cut")));
    EXPECT_THAT(result->pageSets, ElementsAre(ElementsAre(ElementsAre(line))));
}

TEST_F(OcrFronts, ReaderSaysWhatIsMissing) {
    COCRReader reader;
    const auto failureOf = [&](const std::optional<SOcrResult>& result) {
        return result ? "" : reader.GetErrorString();
    };
    // Without SetLanguage the reader looks for eng. The message holds two backslashes in a row,
    // although the file itself lies at the plain path.
    EXPECT_EQ(failureOf(reader.RecognizeMemory(file, {})),
              "Cannot find current language data " + home.Path("VelmaricOCR\\\\eng.traineddata"));
    home.Write("VelmaricOCR\\eng.traineddata", "data");
    EXPECT_EQ(failureOf(reader.RecognizeMemory(file, {})), "Failed to load " + home.Path("VelmaricOCRx64.dll."));
    InstallDouble("VelmaricOCRx64.dll");
    EXPECT_EQ(failureOf(reader.RecognizeFile("a.png", {})), "Failed to GetProcAddress OCRFile4");
    EXPECT_EQ(failureOf(reader.RecognizeMemory({}, {})), "Nothing found");

    home.Write("outside.traineddata", "data");
    // Both files exist by now, so it is the path in the language name that is refused and not a
    // missing file. The message then repeats the name as given.
    for (const std::string language : {"..\\outside", "../outside", "./eng"}) {
        reader.SetLanguage(language);
        EXPECT_EQ(failureOf(reader.RecognizeMemory(file, {})), "Cannot find current language data " + language);
    }
}

TEST_F(OcrFronts, ProReaderKeepsProgressAndRestoresTheSearchFolder) {
    CPOCRReader reader;
    EXPECT_FALSE(reader.Recognize("request", "job"));
    EXPECT_EQ(reader.GetErrorString(), "Failed to load OCR resource " + home.Path("OCRProResource."));
    // An empty file is enough, since only its presence lets the reader go on to the next step.
    home.Write("OCRProResource\\kernelapi.dll", "");
    EXPECT_FALSE(reader.Recognize("request", "job"));
    EXPECT_EQ(reader.GetErrorString(), "Failed to load " + home.Path("VelmaricOCRProx64_1.2.0.0806.dll."));

    InstallDouble("VelmaricOCRProx64_1.2.0.0806.dll");
    EXPECT_EQ(reader.Recognize("request", "job"), "request");
    EXPECT_THAT(reader.GetProgress("job"), Optional(FieldsAre("1", "2", "", "")));
    EXPECT_FALSE(reader.Recognize("", "job"));
    EXPECT_EQ(reader.GetErrorString(), "Nothing found");

    // The DLL search folder belongs to the whole process. If a call left its own folder set, later
    // loads of unrelated modules would search there.
    wchar_t searchFolder[MAX_PATH] = {};
    ::GetDllDirectoryW(MAX_PATH, searchFolder);
    EXPECT_STREQ(searchFolder, L"");
}

TEST_F(OcrFronts, PredictorWithoutAUsableModuleAnswersWhy) {
    const Json::Value missing = ParseJsonObject(COrientationPredictor("{}", nullptr).GetOnnxEnv());
    // The Windows error is subtracted from -1000: ERROR_MOD_NOT_FOUND is 126, which gives -1126.
    EXPECT_EQ(missing["code"].asInt(), -1000 - ERROR_MOD_NOT_FOUND);
    EXPECT_NE(missing["message"], "");

    InstallDouble("elsewhere\\predictor_11.0.0.1028.dll");
    // The quotes and the spaces inside them have to be stripped before the folder can be found.
    home.Set("OCRPath", "\" " + home.Path("elsewhere") + " \"");
    EXPECT_EQ(COrientationPredictor("{}", nullptr).OnnxPredict(file, "{}"),
              R"({"code":1120,"message":"Illegal OCR module"})");
}

TEST_F(OcrFronts, ManifestOfOneLineNeedsTheBuiltInDigest) {
    // Entries that are no objects, have an empty file name or a hash that is no string are
    // skipped, which leaves a and c. The digest covers the whole text, including the final line
    // break.
    const std::string manifest = R"({"dlls": [{"file": "a", "hash": "1"}, {"file": "", "hash": "2"}, 3], )"
                                 R"("engins": [4, {"modles": [{"file": "b", "hash": 5}, {"file": "c", "hash": "6"}]}]})"
                                 "\n";
    home.Write("movra-11.0.0.1028.dat", manifest);
    EXPECT_THAT(VerifyOcrModuleFiles(Sha512StringHex(manifest)), Optional(ElementsAre(Pair("a", "1"), Pair("c", "6"))));
    EXPECT_FALSE(VerifyOcrModuleFiles(Sha512StringHex("another")));
    EXPECT_FALSE(VerifyOcrModuleFiles(""));
}

}  // namespace
