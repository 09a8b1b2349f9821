// The front of the PDF module: reads PDFs into page images, tells facts about them, merges and splits them, and writes
// images of the list as a PDF.
//
// A front serves one operation on one thread. Operations fail with PdfModuleLoadFailed, AddOnFailed or
// the number of a PDFCoreResult (<corvantis/pdf.h>); after a failure GetErrorString has the text and the
// thread's last error the system's reason, if there is one. The first module that is loaded serves the whole process.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <corvantis/pdf.h>

#include "addons/addon_base.h"
#include "addons/addon_result.h"
#include "addons/page_event.h"
#include "foundation/global_block.h"
#include "imagestore/cached_image.h"

// What every operation answers for an encrypted PDF without its password.
inline constexpr ErrorCode kPdfWrongPassword{PDFCORE_WRONG_PASSWORD};
// What the module answers for a page that would make too large an image at the resolution asked for, or a document
// of absurd size or depth: a value out of range, as for every other image too large to be made.
inline constexpr ErrorCode kPdfTooLarge{PDFCORE_TOO_LARGE};

// A PDF to read: bytes that the caller keeps alive during the operation. A file that a page names is read through the
// handle that was judged, as bytes, and never by its name.
class PdfSource {
public:
    static PdfSource Bytes(ByteView bytes) { return PdfSource(bytes); }

    ByteView Content() const { return m_bytes; }

private:
    explicit PdfSource(ByteView bytes) : m_bytes(bytes) {}

    ByteView m_bytes;
};

enum class OcrOutputFormat : int32_t { None = 0, TextOnly = 1, ImageOverText = 2 };

struct PdfSaveOptions {
    // JSON. "pageType", "pageWidth" and "pageHeight" size the pages; the module reads the rest (<corvantis/pdf.h>).
    std::string settings;
    // A JSON array with an element for each image: {"ocr": its OCR result, "source": {"source", "index", "password",
    // "totalPage", "deleteAnnots"} when it is an unchanged page of a kept PDF}.
    std::string pdfInfos;
    // Whether such pages are copied from their PDF, vectors and text included, instead of being drawn from the image.
    bool keepSource = true;
    OcrOutputFormat ocrOutputFormat = OcrOutputFormat::None;
    // The bytes of the kept PDF that a "source" names; a false block when it cannot be read.
    std::function<GlobalBlock(const std::string& source)> loadKeptSource;
};

class PdfDocument;
struct PdfEntries;

class CPDFAddOn : public CAddOnBase {
public:
    CPDFAddOn() : CAddOnBase(AddOnType::Pdf) {}

    // A module file to use in place of the default one; empty for none.
    void SetCustomDllPath(std::string_view path) { m_customDllPath = path; }
    void SetPageHandler(PageHandler handler) { m_pageHandler = std::move(handler); }

    // Raises each page (or only the wanted one) as an image, and at the end the PDF's bytes when the read options ask
    // to keep them. A page that the handler refuses ends the conversion, but does not fail it.
    ErrorCode ConvertPDF(const PdfSource& source, std::optional<uint32_t> wantedPage, std::string_view readOptions);
    // The document information of the last conversion, as JSON; empty when the PDF could not be opened.
    const std::string& InfoText() const { return m_infoText; }

    AddOnResult<uint32_t> GetPDFPageCount(ByteView pdf, const std::string& password);
    AddOnResult<uint32_t> PDFPageCount(const PdfSource& source, const std::string& password);
    // A PDFCoreContentType.
    AddOnResult<uint32_t> PDFType(const PdfSource& source, const std::string& password);
    AddOnResult<bool> IsPDFRasterizationRequired(const PdfSource& source, const std::string& password);

    // The pages of the first PDF followed by those of the second. An empty view stands for no PDF.
    AddOnResult<GlobalBlock> CombinerMergePdfPages(ByteView first, const std::string& firstPassword, ByteView second,
                                                   const std::string& secondPassword, const std::string& settings);
    // The pages of PDFs of one page each, in their order. One of any other length fails it.
    AddOnResult<GlobalBlock> JoinOnePagePdfs(std::span<const ByteView> pdfs);
    // A new PDF of the listed pages.
    AddOnResult<GlobalBlock> SplitPdfPages(ByteView pdf, const std::string& password, std::span<const uint32_t> pages);

    // Both raise progress, and let go of each image once its page is written. Further results: 1 for an image without
    // pixels, 2 for a kept PDF that cannot be read or a lack of memory.
    AddOnResult<GlobalBlock> SaveToPdfInMemory(std::vector<CCachedImagePtr> images, const PdfSaveOptions& options);
    // The file is replaced in one step: a failure leaves what was at `path` as it was.
    ErrorCode SaveToPdfFile(const std::string& path, std::vector<CCachedImagePtr> images,
                            const PdfSaveOptions& options);

private:
    enum class Purpose { Load, Save };
    using Step = std::function<int32_t(const PdfDocument&)>;

    std::optional<PdfEntries> ResolveEntries(const char* operation);
    ErrorCode Conclude(int32_t result, Purpose purpose);

    AddOnResult<uint32_t> CountPages(const char* operation, const PdfSource& source, const std::string& password);
    AddOnResult<uint32_t> GetContentType(const char* operation, const PdfSource& source, const std::string& password);
    AddOnResult<GlobalBlock> Assemble(const std::string& settings, const Step& addPages);

    std::string m_customDllPath;
    PageHandler m_pageHandler;
    std::string m_infoText;
};
