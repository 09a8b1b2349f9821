// The entries of the PDF module, and the owner of one of its document handles. For the PDF front only.
#pragma once

#include <cstdint>

#include <corvantis/pdf.h>

#include "addons/module_entry.h"
#include "foundation/bytes.h"

struct PdfEntries {
    // Whether the module has all but the optional entries, those that the front never calls included.
    bool IsComplete() const;

    ModuleUse module;
    MODULE_ENTRY(PDFCore_Init);
    MODULE_ENTRY(PDFCore_Destroy);
    MODULE_ENTRY(PDFCore_GetLastError);
    MODULE_ENTRY(PDFCore_LoadDocument);
    MODULE_ENTRY(PDFCore_ReadPageImage);
    MODULE_ENTRY(PDFCore_GetPageCount);
    MODULE_ENTRY(PDFCore_GetPageRotation);
    MODULE_ENTRY(PDFCore_GetPdfInfo);
    MODULE_ENTRY(PDFCore_GetContentType);
    MODULE_ENTRY(PDFCore_GetPageAnnotCount);
    MODULE_ENTRY(PDFCore_CreateDocument);
    MODULE_ENTRY(PDFCore_InsertBlankPage);
    MODULE_ENTRY(PDFCore_DeletePage);
    MODULE_ENTRY(PDFCore_MovePages);
    MODULE_ENTRY(PDFCore_InsertImagePageFromDIB);
    MODULE_ENTRY(PDFCore_AddTextToPage);
    MODULE_ENTRY(PDFCore_AddDIBToPage);
    MODULE_ENTRY(PDFCore_MergePdfPages);
    MODULE_ENTRY(PDFCore_ReplacePdfPages);
    MODULE_ENTRY(PDFCore_GetDocument);
    MODULE_ENTRY(PDFCore_WriteDocument);
    MODULE_ENTRY(PDFCore_WriteToFile);
    MODULE_ENTRY(PDFCore_DeletePageAnnot);
    MODULE_ENTRY(PDFCore_DeletePageAnnotExceptTypes);
    MODULE_ENTRY(PDFCore_GetPageCropBox);         // optional
    MODULE_ENTRY(PDFCore_PrepareTextCustomFont);  // optional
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
