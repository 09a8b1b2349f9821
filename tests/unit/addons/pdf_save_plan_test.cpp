/*
 * Checks the decisions made before a PDF is written: how large a page becomes, where its image
 * goes, and whether the source can be copied as it is. The plan is built from a page count and
 * JSON settings, so no PDF is needed.
 */
#include "addons/pdf_save_plan.h"

#include <gmock/gmock.h>

#include "foundation/string_utils.h"
#include "imaging/dib.h"

namespace {

std::string Kept(int index, const char* source = "a", const char* more = "") {
    // The extra text lands inside the inner source object, right after totalPage, so it has to
    // begin with a comma.
    return FormatString(R"({"ocr":"{}","source":{"source":"%s","index":%d,"totalPage":2%s}})", source, index, more);
}

TEST(PdfSavePlan, SizesThePageAndFitsTheImage) {
    // The image has 1000 x 2000 pixels. At 200 x 100 dpi that is 1000 * 72 / 200 = 360 by 1440
    // points. If one resolution is missing, both count as 96, giving 750 by 1500. On a fixed page
    // the image is scaled to fit and centered: (1008 - 612) / 2 = 198.
    const struct {
        const char* settings;
        int xDpi, yDpi;
        std::vector<double> pageImageAndPosition;
    } cases[] = {
        {"", 200, 100, {360, 1440, 360, 1440, 0, 0}},
        {R"({"pageType":10})", 200, 0, {750, 1500, 750, 1500, 0, 0}},
        {R"({"pageType":2})", 300, 300, {595.28, 841.89, 420.94, 841.89, 87.17, 0}},
        {R"({"pageType":9})", 100, 200, {1008, 612, 612, 612, 198, 0}},
        {R"({"pageType":1,"pageWidth":100})", 300, 300, {100, 842, 100, 200, 0, 321}},
    };
    for (const auto& [settings, xDpi, yDpi, expected] : cases) {
        const PdfPageLayout layout = PdfSavePlan(1, {settings})
                                         .LayOutPage({.biWidth = 1000,
                                                      .biHeight = -2000,
                                                      .biXPelsPerMeter = PelsPerMeterFromDpi(xDpi),
                                                      .biYPelsPerMeter = yDpi ? PelsPerMeterFromDpi(yDpi) : 0});
        EXPECT_THAT((std::vector{layout.page.width, layout.page.height, layout.image.width, layout.image.height,
                                 layout.imageX, layout.imageY}),
                    testing::Pointwise(testing::DoubleNear(0.01), expected))
            << settings;
    }
}

TEST(PdfSavePlan, CopiesASourceOnlyWhenNothingAboutItChanges) {
    const auto infos = [](const std::string& first, const std::string& second) {
        return '[' + first + ',' + second + ']';
    };
    const std::string whole = infos(Kept(0), Kept(1));
    // Asking for pdf/a-3b still allows a copy, whereas PDF/A-2B below does not.
    EXPECT_TRUE(PdfSavePlan(2, {R"({"pdfaVersion":"pdf/a-3b"})", whole}).IsCopyOfSource());
    EXPECT_FALSE(PdfSavePlan(1, {"", whole}).IsCopyOfSource());
    EXPECT_FALSE(PdfSavePlan(3, {"", whole}).IsCopyOfSource());

    // Each entry departs from the copyable case in one respect, such as page order, a second
    // source or removed annotations, so a failure points to a single condition.
    const PdfSaveOptions changes[] = {
        {R"({"pdfaVersion":"PDF/A-2B"})", whole},
        {R"({"encryptOptions":{"enabled":true}})", whole},
        {.pdfInfos = whole, .keepSource = false},
        {.pdfInfos = whole, .ocrOutputFormat = OcrOutputFormat::ImageOverText},
        {"", infos(Kept(1), Kept(0))},
        {"", infos(Kept(0), Kept(1, "b"))},
        {"", infos(Kept(0), R"({"source":{}})")},
        {"", infos(Kept(0, "a", R"(,"deleteAnnots":true)"), Kept(1))},
    };
    for (const PdfSaveOptions& options : changes) {
        EXPECT_FALSE(PdfSavePlan(2, options).IsCopyOfSource()) << options.settings << options.pdfInfos;
    }
}

}  // namespace
