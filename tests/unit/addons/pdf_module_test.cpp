// The entries of the PDF module that the front never calls, and its answers to callers that break the rules.
#include <gmock/gmock.h>

#include <corvantis/pdf.h>

#include <thread>

#include "addons/addon_base.h"
#include "support/heap_blocks.h"
#include "support/test_dib.h"

// Takes the pointer type from the header's declaration and looks the entry up by name at run time,
// so nothing is linked. It needs m_module in scope and therefore works only inside the fixture.
#define PDF(entry) GetModuleEntry<decltype(&PDFCore_##entry)>(m_module, "PDFCore_" #entry)

namespace {

class PdfModule : public testing::Test {
protected:
    ~PdfModule() override { PDF(Destroy)(m_document); }

    std::vector<float> PageWidths() const {
        std::vector<float> widths;
        float left, bottom, right, top;
        // The number of widths found so far is also the index of the next page, and the first
        // index without a page ends the loop.
        while (PDF(GetPageCropBox)(m_document, std::ssize(widths), &left, &bottom, &right, &top) == PDFCORE_OK) {
            widths.push_back(right - left);
        }
        return widths;
    }

    // Has to stay above m_document, because members are initialized in order and PDF(Init) already
    // uses the handle.
    const HMODULE m_module = CAddOnBase(AddOnType::Pdf).LoadAddOnModule().handle;
    PDFCoreDocument* const m_document = PDF(Init)(nullptr, nullptr, nullptr, nullptr);
};

TEST_F(PdfModule, InsertsMovesAndDeletesPages) {
    ASSERT_EQ(PDF(CreateDocument)(m_document, nullptr), PDFCORE_OK);
    for (const double width : {10, 20, 30}) {
        ASSERT_EQ(PDF(InsertBlankPage)(m_document, -1, width, 50, 0), PDFCORE_OK);
    }
    // As many pixels as there are dots per inch make one inch, which is 72 points on the page.
    const GlobalBlock inchWide = MakeNoiseDib(kTestDpi, 8);
    EXPECT_EQ(PDF(InsertImagePageFromDIB)(m_document, 1, inchWide.data(), inchWide.size()), PDFCORE_OK);
    EXPECT_THAT(PageWidths(), testing::ElementsAre(10, 72, 20, 30));

    const int32_t pages[] = {3, 0};
    // With two of the four pages taken out, two remain, so the target can be at most 2. Moving
    // pages 3 and 0 to 1 turns 10, 72, 20, 30 into 72, 30, 10, 20, and deleting page 3 then drops
    // the 20.
    EXPECT_EQ(PDF(MovePages)(m_document, pages, 2, 3), PDFCORE_INVALID_ARGUMENT);
    EXPECT_EQ(PDF(MovePages)(m_document, pages, 2, 1), PDFCORE_OK);
    EXPECT_EQ(PDF(DeletePage)(m_document, 3), PDFCORE_OK);
    EXPECT_THAT(PageWidths(), testing::ElementsAre(72, 30, 10));
}

TEST_F(PdfModule, RefusesWrongCalls) {
    EXPECT_EQ(PDF(InsertBlankPage)(nullptr, 0, 9, 9, 0), PDFCORE_NULL_ARGUMENT);
    // The order matters here: before CreateDocument every argument is answered with the wrong
    // state, and only afterwards are the arguments themselves judged.
    EXPECT_EQ(PDF(InsertBlankPage)(m_document, 0, 9, 9, 0), PDFCORE_WRONG_STATE);
    ASSERT_EQ(PDF(CreateDocument)(m_document, "no JSON"), PDFCORE_OK);
    EXPECT_EQ(PDF(InsertBlankPage)(m_document, 0, -9, 9, 0), PDFCORE_INVALID_ARGUMENT);
    // In an empty document index 0 is the one place to insert at, so 1 is already too far.
    EXPECT_EQ(PDF(InsertBlankPage)(m_document, 1, 9, 9, 0), PDFCORE_NO_SUCH_PAGE);
    const GlobalBlock dib = MakeNoiseDib(8, 8);
    EXPECT_EQ(PDF(InsertImagePageFromDIB)(m_document, 0, dib.data(), dib.size() - 1), PDFCORE_INVALID_ARGUMENT);

    ASSERT_EQ(PDF(InsertBlankPage)(m_document, 0, 9, 9, 0), PDFCORE_OK);
    EXPECT_EQ(PDF(DeletePageAnnot)(m_document, 0, 0), PDFCORE_INVALID_ARGUMENT);
    char small[16];
    EXPECT_EQ(PDF(GetDocument)(m_document, small, sizeof small, nullptr), PDFCORE_INVALID_ARGUMENT);
}

// The module links OpenSSL, which keeps an error queue for each thread that writes a document.
TEST_F(PdfModule, AThreadThatWritesADocumentTakesItsStateAlongWhenItEnds) {
    constexpr ptrdiff_t kThreads = 50;
    const ptrdiff_t left = BlocksLeftByThreads(kThreads, [this] {
        PDFCoreDocument* const document = PDF(Init)(nullptr, nullptr, nullptr, nullptr);
        EXPECT_EQ(PDF(CreateDocument)(document, nullptr), PDFCORE_OK);
        EXPECT_EQ(PDF(InsertBlankPage)(document, 0, 10, 10, 0), PDFCORE_OK);
        uint64_t size = 0;
        // A null buffer of size 0 asks for the size alone and succeeds, unlike a real buffer that
        // is too small.
        EXPECT_EQ(PDF(GetDocument)(document, nullptr, 0, &size), PDFCORE_OK);
        PDF(Destroy)(document);
    });
    // State kept for each thread would leave at least 50 blocks behind. A few blocks allocated
    // once for the process are tolerated.
    EXPECT_LT(left, kThreads);
}

}  // namespace
