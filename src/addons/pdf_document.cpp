#include "addons/pdf_document.h"

#include "foundation/error_code.h"
#include "foundation/handles.h"
#include "foundation/log.h"

namespace {

int32_t LogPdfMessage(void*, int32_t level, const char* text) {
    switch (level) {
    case MODULE_LOG_ERROR: Log(LogLevel::Error, "pdf error:%s", text); break;
    case MODULE_LOG_WARNING: Log(LogLevel::Debug, "pdf warn:%s", text); break;
    default: Log(LogLevel::Verbose, "pdf info:%s", text); break;
    }
    return 0;
}

}  // namespace

std::optional<PdfEntries> PdfEntries::Resolve(HMODULE module) {
    const auto find = [module]<class Entry>(Entry& entry, const char* name) {
        entry = GetModuleEntry<Entry>(module, name);
        return entry != nullptr;
    };
    PdfEntries entries = {};
    FARPROC uncalled = nullptr;
    find(entries.getPageCropBox, "PDFCore_GetPageCropBox");
    find(entries.prepareTextCustomFont, "PDFCore_PrepareTextCustomFont");
    // clang-format off
    const bool complete = find(entries.init, "PDFCore_Init") &&
                          find(entries.destroy, "PDFCore_Destroy") &&
                          find(entries.getLastError, "PDFCore_GetLastError") &&
                          find(entries.loadDocument, "PDFCore_LoadDocument") &&
                          find(entries.readPageImage, "PDFCore_ReadPageImage") &&
                          find(entries.getPageCount, "PDFCore_GetPageCount") &&
                          find(entries.getPageRotation, "PDFCore_GetPageRotation") &&
                          find(entries.getPdfInfo, "PDFCore_GetPdfInfo") &&
                          find(entries.getContentType, "PDFCore_GetContentType") &&
                          find(entries.getPageAnnotCount, "PDFCore_GetPageAnnotCount") &&
                          find(entries.createDocument, "PDFCore_CreateDocument") &&
                          find(entries.insertBlankPage, "PDFCore_InsertBlankPage") &&
                          find(uncalled, "PDFCore_DeletePage") &&
                          find(uncalled, "PDFCore_MovePages") &&
                          find(uncalled, "PDFCore_InsertImagePageFromDIB") &&
                          find(entries.addTextToPage, "PDFCore_AddTextToPage") &&
                          find(entries.addDibToPage, "PDFCore_AddDIBToPage") &&
                          find(entries.mergePdfPages, "PDFCore_MergePdfPages") &&
                          find(entries.replacePdfPages, "PDFCore_ReplacePdfPages") &&
                          find(entries.getDocument, "PDFCore_GetDocument") &&
                          find(entries.writeDocument, "PDFCore_WriteDocument") &&
                          find(entries.writeToFile, "PDFCore_WriteToFile") &&
                          find(uncalled, "PDFCore_DeletePageAnnot") &&
                          find(entries.deletePageAnnotExceptTypes, "PDFCore_DeletePageAnnotExceptTypes");
    // clang-format on
    return complete ? std::optional(entries) : std::nullopt;
}

PdfDocument::PdfDocument(const PdfEntries& entries)
    : m_entries(entries),
      m_initResult(ToInt(ErrorCode::AddOnFailed)),
      m_handle(entries.init(&m_initResult, LogPdfMessage, nullptr, &m_lastError)) {
    if (!m_handle && m_initResult == PDFCORE_OK) m_initResult = ToInt(ErrorCode::AddOnFailed);
}

PdfDocument::~PdfDocument() {
    if (m_handle) {
        const LastErrorKeeper lastError;
        m_entries.getLastError(m_handle, &m_lastError);
        m_entries.destroy(m_handle);
    }
    if (m_lastError != 0) ::SetLastError(m_lastError);
}
