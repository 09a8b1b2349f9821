// The saving operations of CPDFAddOn. Pages that are kept from a source PDF first get a placeholder, so that each
// source is read once, however its pages are spread over the output.
#include <json/value.h>

#include "addons/pdf_document.h"
#include "addons/pdf_front.h"
#include "addons/pdf_save_plan.h"
#include "addons/pdf_text_layer.h"
#include "foundation/atomic_file.h"
#include "foundation/base64.h"
#include "foundation/files.h"
#include "foundation/image_file_type.h"
#include "foundation/json.h"
#include "foundation/log.h"
#include "foundation/secrets.h"
#include "imaging/dib.h"

namespace {

constexpr int32_t kNoPixels = 1;
constexpr int32_t kCannotHaveBytes = 2;
constexpr SizeInPoints kPlaceholderSize = {595, 842};

std::string PlacementJson(const PdfPageLayout& layout) {
    Json::Value placement;
    placement["imageWidth"] = layout.image.width;
    placement["imageHeight"] = layout.image.height;
    placement["position"].append(layout.imageX);
    placement["position"].append(layout.imageY);
    return SerializeJson(placement);
}

// One save. Every step answers 0 or the result of the operation.
class PdfWriter {
public:
    PdfWriter(const PdfEntries& entries, std::vector<CCachedImagePtr> images, const PdfSaveOptions& options,
              const PageHandler& handler)
        : m_entries(entries),
          m_images(std::move(images)),
          m_options(options),
          m_handler(handler),
          m_plan(m_images.size(), options) {
        Log(LogLevel::Info, "SaveToPdfInner settings:%s pdfInfos:%s", TextForLog(options.settings).c_str(),
            TextForLog(options.pdfInfos).c_str());
    }

    int32_t WriteToMemory(GlobalBlock& pdf) {
        if (m_plan.IsCopyOfSource()) return CopySource(pdf);
        if (const int32_t failure = Build()) return failure;

        uint64_t size = 0;
        if (const int32_t failure = Call(&PdfEntries::PDFCore_GetDocument, nullptr, 0u, &size)) return failure;
        GlobalBlock block = GlobalBlock::Allocate(size);
        if (!block) return kCannotHaveBytes;
        if (const int32_t failure = Call(&PdfEntries::PDFCore_GetDocument, block.data(), size, nullptr)) return failure;
        pdf = std::move(block);
        return PDFCORE_OK;
    }

    int32_t WriteToFile(const std::string& path) {
        PendingFile file(path);
        if (const int32_t failure = WriteContent(file)) return failure;
        return ToInt(ClearReadOnlyAttribute(path) ? file.Commit() : kFileStaysReadOnly);
    }

private:
    int32_t Call(auto entry, auto... arguments) const { return m_document->Call(entry, arguments...); }

    int32_t WriteContent(PendingFile& file) {
        if (m_plan.IsCopyOfSource()) {
            GlobalBlock pdf;
            if (const int32_t failure = CopySource(pdf)) return failure;
            return ToInt(file.Write(pdf));
        }
        if (const int32_t failure = Build()) return failure;
        return Call(&PdfEntries::PDFCore_WriteToFile, file.TemporaryPath().c_str());
    }

    int32_t CopySource(GlobalBlock& pdf) const {
        pdf = LoadSource(m_plan.keptSources.begin()->first);
        if (!pdf) return kCannotHaveBytes;
        RaiseProgress(Count() - 1);
        return PDFCORE_OK;
    }

    int32_t Build() {
        m_document.emplace(m_entries);
        if (const int32_t failure = Call(&PdfEntries::PDFCore_CreateDocument, m_options.settings.c_str()))
            return failure;
        if (m_plan.isPdfA) PrepareFonts();

        for (int32_t position = 0; position < Count(); ++position) {
            const CCachedImagePtr image = std::move(m_images[position]);
            const int32_t failure = m_plan.keptPositions.contains(position) ? InsertPage(position, kPlaceholderSize)
                                                                            : AddImage(position, image);
            if (failure) return failure;
        }
        for (const auto& [name, source] : m_plan.keptSources) {
            if (const int32_t failure = ReplacePlaceholders(name, source)) return failure;
        }
        RaiseProgress(Count() - 1);
        return PDFCORE_OK;
    }

    void PrepareFonts() const {
        if (!m_document->Has(&PdfEntries::PDFCore_PrepareTextCustomFont)) return;
        for (const auto& [position, text] : m_plan.ocrTexts) {
            for (const std::string& words : ListOcrWords(text)) {
                Call(&PdfEntries::PDFCore_PrepareTextCustomFont, words.c_str());
            }
        }
    }

    int32_t InsertPage(int32_t position, SizeInPoints size) const {
        return Call(&PdfEntries::PDFCore_InsertBlankPage, position, size.width, size.height, 0);
    }

    int32_t AddImage(int32_t position, const CCachedImagePtr& image) {
        RaiseProgress(m_pagesDone++);
        const CCachedImageforRead reader(image);
        const std::optional<DibView> dib = reader ? DibView::Of(reader.GetImage()) : std::nullopt;
        if (!dib) return kNoPixels;

        const int32_t result = AddImagePage(position, *dib);
        if (result != PDFCORE_OK && VerboseLoggingFlag() && IsLogEnabled(LogLevel::Verbose)) {
            LogTrace("SaveToPdfInner DIB %d base64:\"%s\"\r\n", position, Base64Encode(dib->Bytes()).c_str());
        }
        return result;
    }

    int32_t AddImagePage(int32_t position, const DibView& dib) const {
        const PdfPageLayout layout = m_plan.LayOutPage(dib.Header());
        const PdfTextArea area = {static_cast<float>(layout.imageX), static_cast<float>(layout.imageY),
                                  static_cast<float>(layout.image.width), static_cast<float>(layout.image.height)};
        if (const int32_t failure = InsertPage(position, layout.page)) return failure;
        if (m_options.ocrOutputFormat == OcrOutputFormat::TextOnly) {
            return AddText(position, area, PdfTextVisibility::Visible);
        }
        if (const int32_t failure = Call(&PdfEntries::PDFCore_AddDIBToPage, &position, 1u,
                                         PlacementJson(layout).c_str(), dib.Bytes().data(), dib.Bytes().size())) {
            return failure;
        }
        return AddText(position, area, PdfTextVisibility::Invisible);
    }

    int32_t AddText(int32_t position, const PdfTextArea& area, PdfTextVisibility visibility) const {
        const auto text = m_plan.ocrTexts.find(position);
        if (text == m_plan.ocrTexts.end()) return PDFCORE_OK;
        for (const std::string& words : LayOutOcrText(text->second, area, visibility)) {
            if (const int32_t failure = Call(&PdfEntries::PDFCore_AddTextToPage, &position, 1u, words.c_str()))
                return failure;
        }
        return PDFCORE_OK;
    }

    int32_t ReplacePlaceholders(const std::string& name, const KeptPdfSource& source) {
        RaiseProgress(m_pagesDone);
        const GlobalBlock pdf = LoadSource(name);
        if (!pdf) return kCannotHaveBytes;
        const int32_t replaced = CallWithPdfBytes(pdf, [&](const void* bytes, uint32_t size) {
            return Call(&PdfEntries::PDFCore_ReplacePdfPages, bytes, size, source.password.c_str(), source.pages.data(),
                        source.positions.data(), static_cast<uint32_t>(source.pages.size()), 0u);
        });
        if (replaced != PDFCORE_OK) return replaced;

        for (const int32_t position : source.positions) {
            if (source.deleteAnnotations) Call(&PdfEntries::PDFCore_DeletePageAnnotExceptTypes, position, "Widget");
            if (const int32_t failure = AddTextToKeptPage(position)) return failure;
        }
        m_pagesDone += static_cast<int32_t>(source.pages.size());
        return PDFCORE_OK;
    }

    int32_t AddTextToKeptPage(int32_t position) const {
        if (!m_plan.ocrTexts.contains(position) || !m_document->Has(&PdfEntries::PDFCore_GetPageCropBox))
            return PDFCORE_OK;
        int32_t rotation = 0;
        Call(&PdfEntries::PDFCore_GetPageRotation, position, &rotation);
        float left = 0, bottom = 0, right = 0, top = 0;
        if (Call(&PdfEntries::PDFCore_GetPageCropBox, position, &left, &bottom, &right, &top) != PDFCORE_OK)
            return PDFCORE_OK;
        return AddText(position, {left, bottom, right - left, top - bottom, rotation}, PdfTextVisibility::Invisible);
    }

    GlobalBlock LoadSource(const std::string& name) const {
        return m_options.loadKeptSource ? m_options.loadKeptSource(name) : GlobalBlock();
    }

    void RaiseProgress(int32_t index) const {
        SPageRecord record;
        record.total = Count();
        record.index = index;
        record.sourceKind = ToInt(ImageFileType::Pdf);
        if (m_handler) m_handler(record, PageEventKind::Progress);
    }

    int32_t Count() const { return static_cast<int32_t>(m_images.size()); }

    const PdfEntries& m_entries;
    std::vector<CCachedImagePtr> m_images;
    const PdfSaveOptions& m_options;
    const PageHandler& m_handler;
    const PdfSavePlan m_plan;
    std::optional<PdfDocument> m_document;  // none for a copy of the source
    int32_t m_pagesDone = 0;
};

}  // namespace

AddOnResult<GlobalBlock> CPDFAddOn::SaveToPdfInMemory(std::vector<CCachedImagePtr> images,
                                                      const PdfSaveOptions& options) {
    const std::optional<PdfEntries> entries = ResolveEntries("SaveToPdf");
    if (!entries) return {ErrorCode::PdfModuleLoadFailed};
    GlobalBlock pdf;
    const int32_t result = PdfWriter(*entries, std::move(images), options, m_pageHandler).WriteToMemory(pdf);
    return {Conclude(result, Purpose::Save), std::move(pdf)};
}

ErrorCode CPDFAddOn::SaveToPdfFile(const std::string& path, std::vector<CCachedImagePtr> images,
                                   const PdfSaveOptions& options) {
    const std::optional<PdfEntries> entries = ResolveEntries("SaveToPdf");
    if (!entries) return ErrorCode::PdfModuleLoadFailed;
    return Conclude(PdfWriter(*entries, std::move(images), options, m_pageHandler).WriteToFile(path), Purpose::Save);
}
