#include "addons/pdf_document.h"

#include "addons/module_log.h"
#include "foundation/error_code.h"

namespace {

int32_t LogPdfMessage(void*, int32_t level, const char* text) {
    LogModuleMessage("pdf", level, text);
    return 0;
}

}  // namespace

bool PdfEntries::IsComplete() const {
    return PDFCore_Init && PDFCore_Destroy && PDFCore_GetLastError && PDFCore_LoadDocument && PDFCore_ReadPageImage &&
           PDFCore_GetPageCount && PDFCore_GetPageRotation && PDFCore_GetPdfInfo && PDFCore_GetContentType &&
           PDFCore_GetPageAnnotCount && PDFCore_CreateDocument && PDFCore_InsertBlankPage && PDFCore_DeletePage &&
           PDFCore_MovePages && PDFCore_InsertImagePageFromDIB && PDFCore_AddTextToPage && PDFCore_AddDIBToPage &&
           PDFCore_MergePdfPages && PDFCore_ReplacePdfPages && PDFCore_GetDocument && PDFCore_WriteDocument &&
           PDFCore_WriteToFile && PDFCore_DeletePageAnnot && PDFCore_DeletePageAnnotExceptTypes;
}

PdfDocument::PdfDocument(const PdfEntries& entries)
    : m_entries(entries),
      m_initResult(ToInt(ErrorCode::AddOnFailed)),
      m_handle(entries.PDFCore_Init(&m_initResult, LogPdfMessage, nullptr, &m_lastError)) {
    if (!m_handle && m_initResult == PDFCORE_OK) m_initResult = ToInt(ErrorCode::AddOnFailed);
}

PdfDocument::~PdfDocument() {
    if (m_handle) {
        const LastErrorKeeper lastError;
        m_entries.PDFCore_GetLastError(m_handle, &m_lastError);
        m_entries.PDFCore_Destroy(m_handle);
    }
    if (m_lastError != 0) ::SetLastError(m_lastError);
}
