// A new PDF, put together page by page. Failures throw. A position of -1 is the end.
#pragma once

#include <functional>
#include <optional>
#include <span>

#include <qpdf/PDFVersion.hh>
#include <qpdf/QPDFAcroFormDocumentHelper.hh>

#include "pdf/canvas.h"
#include "pdf/settings.h"
#include "pdf/spool.h"

namespace pdf {

class Builder {
public:
    explicit Builder(DocumentSettings settings);

    QPDF& Document() { return m_document; }
    const DocumentSettings& Settings() const { return m_settings; }

    Page InsertBlankPage(int32_t position, Size size, int quarterTurns);
    void InsertImagePage(int32_t position, const DibView& image);
    void DeletePage(int32_t page);
    void MovePages(std::span<const int32_t> pages, int32_t position);

    // The source is spoilt for other uses, and no longer needed afterwards.
    void InsertPages(int32_t position, QPDF& source, std::span<const uint32_t> pages);
    void ReplacePages(std::span<const int32_t> positions, QPDF& source, std::span<const int32_t> pages);

    void DrawImage(std::span<const int32_t> pages, const DibView& image, const Box& box);
    void DrawWords(std::span<const int32_t> pages, std::span<const Word> words);
    void PrepareWords(std::span<const Word> words) { m_canvas.PrepareWords(words); }

    // Deletes those that `isUnwanted(annotation, index)` picks.
    void DeleteAnnotations(int32_t page, const std::function<bool(QPDFObjectHandle, size_t)>& isUnwanted);

    // Hands the document's bytes over in pieces of some size.
    void Write(const std::function<void(ByteView)>& sink);

private:
    class Import;

    int32_t PageCount() { return static_cast<int32_t>(m_document.getAllPages().size()); }
    Page Insert(int32_t position, QPDFObjectHandle page);

    const DocumentSettings m_settings;
    Spool m_spool;
    QPDF m_document;
    Canvas m_canvas{m_document};
    PDFVersion m_version;
    std::optional<QPDFAcroFormDocumentHelper> m_form;
};

}  // namespace pdf
