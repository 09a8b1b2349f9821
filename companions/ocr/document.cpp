/*
 * Builds the document of a recognition as plain text or as a PDF. Create picks the form from the
 * format, AddPage is then called for each page in reading order, and Finish hands over the bytes.
 * The text form gathers strings in memory, while the PDF form passes each page to the PDF module
 * at once and asks for the finished file at the end. Failures on either path come out as
 * exceptions.
 */
#include "document.h"

#include <corvantis/ocr.h>

#include "addons/addon_base.h"
#include "addons/pdf_document.h"
#include "addons/pdf_text_layer.h"
#include "foundation/json.h"
#include "foundation/string_utils.h"
#include "imaging/natural_size.h"

namespace {

GlobalBlock Allocated(GlobalBlock block) {
    // Turns a failed allocation into an exception, which is how Finish keeps its promise of a true
    // block.
    if (!block) throw std::bad_alloc();
    return block;
}

class TextResult : public ResultDocument {
public:
    void AddPage(const DibView&, const PageText& text) override { m_pages.push_back(ToPlainText(text)); }
    GlobalBlock Finish() override { return Allocated(GlobalBlock::CopyOf(AsBytes(JoinStrings(m_pages, "\f")))); }

private:
    std::vector<std::string> m_pages;
};

// Not from this module's shelf, which nothing empties: the library could then never replace the PDF module.
PdfEntries LoadPdfEntries() {
    const PdfEntries entries{ModuleUse(LoadModuleFile(CAddOnBase(AddOnType::Pdf).GetFullPath()))};
    if (!entries.IsComplete()) throw std::runtime_error("The PDF module is missing");
    return entries;
}

// Written by the PDF module, with the text laid as the library lays it.
class PdfResult : public ResultDocument {
public:
    explicit PdfResult(bool withImages) : m_withImages(withImages) { Call(&PdfEntries::PDFCore_CreateDocument, "{}"); }

    void AddPage(const DibView& image, const PageText& text) override {
        // Pages count from 0 and each goes in at the end, behind those already written.
        const int32_t page = m_pageCount++;
        const SizeInPoints paper = NaturalSize(image.Header());
        const PdfTextArea area{.width = static_cast<float>(paper.width), .height = static_cast<float>(paper.height)};
        if (m_withImages) {
            Call(&PdfEntries::PDFCore_InsertImagePageFromDIB, page, image.Bytes().data(), image.Bytes().size());
        } else {
            Call(&PdfEntries::PDFCore_InsertBlankPage, page, area.width, area.height, 0);
        }
        // Over a scan the words can already be seen, so the text is there only for search and
        // selection. On a blank page it is all there is to see.
        const auto visibility = m_withImages ? PdfTextVisibility::Invisible : PdfTextVisibility::Visible;
        for (const std::string& words : LayOutOcrText(SerializeJson(ToJson(text)), area, visibility)) {
            Call(&PdfEntries::PDFCore_AddTextToPage, &page, 1u, words.c_str());
        }
    }

    GlobalBlock Finish() override {
        uint64_t size = 0;
        // Without a buffer the call only reports the size. The second call fills a block of just
        // that size.
        Call(&PdfEntries::PDFCore_GetDocument, nullptr, 0u, &size);
        GlobalBlock pdf = Allocated(GlobalBlock::Allocate(size));
        Call(&PdfEntries::PDFCore_GetDocument, pdf.data(), size, nullptr);
        return pdf;
    }

private:
    void Call(auto entry, auto... arguments) const {
        const int32_t result = m_document.Call(entry, arguments...);
        if (result != PDFCORE_OK) throw std::runtime_error(FormatString("The PDF cannot be written (%d)", result));
    }

    // Initialized before the constructor's body runs, which already needs it to create the
    // document.
    const PdfDocument m_document{LoadPdfEntries()};
    const bool m_withImages;
    int32_t m_pageCount = 0;
};

}  // namespace

std::unique_ptr<ResultDocument> ResultDocument::Create(uint32_t format) {
    // A format that is neither of the two PDF kinds gives plain text, also when its number is
    // unknown.
    if (format != OCR_DOCUMENT_TEXT_PDF && format != OCR_DOCUMENT_SEARCHABLE_PDF) return std::make_unique<TextResult>();
    return std::make_unique<PdfResult>(format == OCR_DOCUMENT_SEARCHABLE_PDF);
}
