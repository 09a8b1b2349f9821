/*
 * Converts and saves through the PDF front to check two promises: a page handler can stop a
 * conversion by setting an error in the page record, and passwords do not reach the log. The
 * results of the calls in the log test are ignored, since only the logged text matters.
 */
#include "addons/pdf_front.h"

#include <gmock/gmock.h>

#include "support/captured_log.h"

namespace {

using testing::AllOf;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;

TEST(PdfFront, ConvertsNoPageAfterOneThatIsRefused) {
    // The document has no cross-reference table, so the reader has to find the objects by itself.
    // The pages inherit their size from the parent node.
    constexpr std::string_view kThreeBlankPages = R"(%PDF-1.4
1 0 obj <</Type/Catalog/Pages 2 0 R>> endobj
2 0 obj <</Type/Pages/Count 3/Kids[3 0 R 4 0 R 5 0 R]/MediaBox[0 0 9 9]>> endobj
3 0 obj <</Type/Page/Parent 2 0 R>> endobj
4 0 obj <</Type/Page/Parent 2 0 R>> endobj
5 0 obj <</Type/Page/Parent 2 0 R>> endobj
trailer <</Root 1 0 R>>
)";
    std::vector<int32_t> raised;
    CPDFAddOn front;
    front.SetPageHandler([&](SPageRecord& page, PageEventKind) {
        raised.push_back(page.index);
        if (page.index == 1) page.result = ErrorCode::MemoryLimitExceeded;
    });
    front.ConvertPDF(PdfSource::Bytes(AsBytes(kThreeBlankPages)), std::nullopt, R"({"convertMode": 2})");
    EXPECT_THAT(raised, ElementsAre(0, 1));
}

TEST(PdfFront, KeepsPasswordsOutOfTheLog) {
    const CapturedLog log;
    CPDFAddOn front;
    front.ConvertPDF(PdfSource::Bytes(AsBytes("%PDF")), std::nullopt, R"({"password": "sesame"})");
    front.SaveToPdfInMemory({}, {.settings = R"({"encryptOptions": {"enabled": true, "userPassword": "sesame"}})",
                                 .pdfInfos = R"([{"source": {"source": "kept.pdf", "password": "sesame"}}])"});
    // The two function names prove that both calls were logged, so the missing password cannot be
    // explained by an empty log.
    EXPECT_THAT(log.Text(), AllOf(HasSubstr("ConvertPDFInner"), HasSubstr("SaveToPdfInner"), Not(HasSubstr("sesame"))));
}

}  // namespace
