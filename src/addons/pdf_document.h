// The entries of the PDF module, and the owner of one of its document handles. For the PDF front only.
#pragma once

#include <cstdint>
#include <optional>

#include <corvantis/pdf.h>

#include "foundation/bytes.h"
#include "foundation/win32.h"

// The entries that the front calls.
struct PdfEntries {
    // Nothing unless the module has every entry that is not optional, called or not.
    static std::optional<PdfEntries> Resolve(HMODULE module);

    decltype(&PDFCore_Init) init;
    decltype(&PDFCore_Destroy) destroy;
    decltype(&PDFCore_GetLastError) getLastError;
    decltype(&PDFCore_LoadDocument) loadDocument;
    decltype(&PDFCore_ReadPageImage) readPageImage;
    decltype(&PDFCore_GetPageCount) getPageCount;
    decltype(&PDFCore_GetPageRotation) getPageRotation;
    decltype(&PDFCore_GetPageCropBox) getPageCropBox;  // may be null
    decltype(&PDFCore_GetPdfInfo) getPdfInfo;
    decltype(&PDFCore_GetContentType) getContentType;
    decltype(&PDFCore_GetPageAnnotCount) getPageAnnotCount;
    decltype(&PDFCore_CreateDocument) createDocument;
    decltype(&PDFCore_InsertBlankPage) insertBlankPage;
    decltype(&PDFCore_AddTextToPage) addTextToPage;
    decltype(&PDFCore_AddDIBToPage) addDibToPage;
    decltype(&PDFCore_PrepareTextCustomFont) prepareTextCustomFont;  // may be null
    decltype(&PDFCore_MergePdfPages) mergePdfPages;
    decltype(&PDFCore_ReplacePdfPages) replacePdfPages;
    decltype(&PDFCore_GetDocument) getDocument;
    decltype(&PDFCore_WriteDocument) writeDocument;
    decltype(&PDFCore_WriteToFile) writeToFile;
    decltype(&PDFCore_DeletePageAnnotExceptTypes) deletePageAnnotExceptTypes;
};

// Leaves the module's system error, if it has one, as the thread's last error when it ends.
class PdfDocument {
public:
    explicit PdfDocument(const PdfEntries& entries);
    PdfDocument(const PdfDocument&) = delete;
    PdfDocument& operator=(const PdfDocument&) = delete;
    ~PdfDocument();

    bool Has(auto PdfEntries::*entry) const { return m_entries.*entry != nullptr; }

    // Calls an entry on the handle. When the module gave no handle, the reason is the result of every call.
    int32_t Call(auto PdfEntries::*entry, auto... arguments) const {
        return m_initResult != PDFCORE_OK ? m_initResult : (m_entries.*entry)(m_handle, arguments...);
    }

private:
    const PdfEntries m_entries;
    int32_t m_initResult;
    uint32_t m_lastError = 0;
    PDFCoreDocument* m_handle;
};

// Hands the bytes of a PDF to `call(bytes, size)`. A size of 0 would make the module read them as a path.
int32_t CallWithPdfBytes(ByteView pdf, const auto& call) {
    if (pdf.empty()) return PDFCORE_DAMAGED;
    if (pdf.size() > UINT32_MAX) return PDFCORE_TOO_LARGE;
    return call(pdf.data(), static_cast<uint32_t>(pdf.size()));
}
