/*
 * Tests how stored OCR results are turned into text and into save requests. Results are set per
 * image as JSON, then read back joined or sent on. For files, the client keeps the requests and an
 * image operator unpacks them as a worker would.
 */
#include "addons/pdf_front.h"
#include "test_client.h"

namespace {

// A result of one block with these lines.
std::string ResultOf(const std::string& lines) {
    return R"({"blocks": [{"lines": [)" + lines + "]}]}";
}

TEST(OcrOutput, TextHasBlanksBetweenWordsAndNothingBetweenPages) {
    const ServiceHome home;
    TestClient client;
    client.AddPages(4);
    const std::string words = R"({"words": [{"value": "a"}, {}, {"value": "b"}, {}]}, {"words": [{}]}, )";
    ASSERT_TRUE(client.SetImageOcrResult(1, ResultOf(words + R"({"words": [{"value": "c"}]})"), false));
    ASSERT_TRUE(client.SetImageOcrResult(2, ResultOf(R"({"words": [{"value": "x"}]})"), false));

    // Image 0 has no result, which is no error as long as another listed image has one. The last
    // word of image 1 and the first of image 2 touch: "cx".
    EXPECT_EQ(AsText(client.GetOcrResultData("0,1,2", OcrOutputFormat::None)), "\n\na b \ncx");

    // This format gives no data but leaves the error at 0, so the missing value is the only sign.
    EXPECT_FALSE(client.GetOcrResultData("1", OcrOutputFormat{3}));
    EXPECT_EQ(client.Error(), 0);
    EXPECT_FALSE(client.GetOcrResultData("0,3", OcrOutputFormat::None));
    EXPECT_EQ(client.Error(), -2120);
    EXPECT_EQ(client.GetCurrentErrorString(), "There must be at least one OCR result");
}

TEST(OcrOutput, FilesAreConfirmedByTheUser) {
    const ServiceHome home;
    TestClient client;
    client.AddPages(1);
    ASSERT_TRUE(client.SetImageOcrResult(0, ResultOf(R"({"words": [{"value": "x"}]})"), false));
    client.SetIfShowFileDialog(false);
    client.keepsRequests = true;

    client.SaveOcrResultToFile("0", OcrOutputFormat::None, "C:\\words.txt");
    client.SaveOcrResultToFile("0", OcrOutputFormat::ImageOverText, "C:\\words.pdf");
    ASSERT_EQ(client.requests.size(), 2u);

    CImageOperator worker;
    const auto text = worker.LoadOperationParam(client.requests[0]).value();
    EXPECT_EQ(text.dwOperation, MemberId::SaveBlobToFile);
    // The text is written as UTF-8 with a byte order mark in front.
    EXPECT_EQ(AsText(FromRecord<WriteRequest>(text).bytes), "\xEF\xBB\xBFx");

    const auto pdf = worker.LoadOperationParam(client.requests[1]).value();
    EXPECT_EQ(FromRecord<SaveRequest>(pdf).pdfSettings, R"({"ocrOutputFormat":2})");
    // The request asks for the dialog even though the client has it turned off, and the client's
    // own setting stays as it was.
    EXPECT_TRUE(worker.GetSettings().showFileDialog);
    EXPECT_FALSE(client.GetIfShowFileDialog());
}

}  // namespace
