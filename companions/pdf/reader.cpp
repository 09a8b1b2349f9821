#include "pdf/reader.h"

#include <algorithm>
#include <cmath>

#include <qpdf/BufferInputSource.hh>
#include <qpdf/QPDFWriter.hh>

#include "foundation/json.h"
#include "pdf/image_extraction.h"
#include "pdf/streams.h"
#include "raster/barrier.h"

namespace pdf {
namespace {

constexpr uint8_t kWhite = 0xFF;

// An image of the size and depth that the options give the page; its pixels are not set.
NewDib AllocatePage(Page page, const RenderOptions& options) {
    const Size size = ShownSize(page);
    double scale = options.resolution / kPointsPerInch;
    if (options.maxWidth > 0) scale = std::min(scale, options.maxWidth / size.width);
    if (options.maxHeight > 0) scale = std::min(scale, options.maxHeight / size.height);

    const double width = std::max(std::round(size.width * scale), 1.0);
    const double height = std::max(std::round(size.height * scale), 1.0);
    const int bitCount = options.grayscale ? 8 : 24;
    const auto fits = [](double side) { return side <= INT32_MAX; };
    if (!fits(width) || !fits(height) ||
        !IsDibSizeAllowed(static_cast<int64_t>(width), static_cast<int64_t>(height), bitCount)) {
        throw ModuleError(PDFCORE_TOO_LARGE, "the page is too large for this resolution");
    }
    const double dpi = scale * kPointsPerInch;
    return AllocateRaster(static_cast<int64_t>(width), static_cast<int64_t>(height), bitCount, {dpi, dpi});
}

bool Meets(const DibView& image, const RenderOptions& options) {
    return (options.maxWidth == 0 || image.Width() <= options.maxWidth) &&
           (options.maxHeight == 0 || image.Height() <= options.maxHeight) &&
           (!options.grayscale || image.HasGrayPalette());
}

// Unencrypted, with every stream as it is stored, damaged or not: the renderer shows what is left of it.
std::shared_ptr<InputSource> WrittenCopy(QPDF& document) {
    QPDFWriter writer(document);
    writer.setOutputMemory();
    writer.setPreserveEncryption(false);
    writer.setCompressStreams(false);
    writer.setDecodeLevel(qpdf_dl_none);
    writer.write();
    return std::make_shared<BufferInputSource>("repaired", writer.getBuffer(), /*own_memory=*/true);
}

bool NeedsRendering(const PageContent& content) {
    return !content.IsPlain() || (content.image && !CanExtractImage(content.image->stream));
}

}  // namespace

Reader::Reader(const void* source, uint32_t size, const std::string& password)
    : m_input(OpenInput(source, size)), m_source(OpenDocument(m_input, {password})) {}

std::string Reader::InfoJson() {
    Json::Value json;
    json["version"] = Document().getPDFVersion();
    for (const InfoField& field : kInfoFields) {
        QPDFObjectHandle text = Entry(Entry(Document().getTrailer(), "/Info"), field.pdfKey);
        json[field.jsonKey] = text.isString() ? text.getUTF8Value() : "";
    }
    return SerializeJson(json);
}

PDFCoreContentType Reader::ContentType() {
    PDFCoreContentType type = PDFCORE_CONTENT_IMAGES;
    for (const QPDFObjectHandle& page : Document().getAllPages()) {
        const PageContent content = AnalysePage(page);
        if (content.showsText) return PDFCORE_CONTENT_TEXT;
        if (NeedsRendering(content)) type = PDFCORE_CONTENT_GRAPHICS;
    }
    return type;
}

Reader::RenderInput Reader::ForRenderer() {
    if (!m_source.pageTreeRepaired) return {m_input, m_source.password};
    return {WrittenCopy(Document()), ""};
}

Reader::Converter::Converter(Reader& reader, int32_t convertMode, const RenderOptions& options)
    : m_reader(reader), m_convertMode(convertMode), m_options(options) {
    m_options.annotations |= convertMode == PDFCORE_CONVERT_RENDER_WITH_ANNOTATIONS;
}

PageImage Reader::Converter::Convert(int32_t index) {
    const Page page = PageAt(m_reader.Document(), index);
    switch (m_convertMode) {
    case PDFCORE_CONVERT_IMAGES_ONLY: return ExtractOnly(page);
    case PDFCORE_CONVERT_DEFAULT:
    case PDFCORE_CONVERT_AUTO:
        if (std::optional<PageImage> scan = ExtractScan(page)) return std::move(*scan);
        return Render(page, index);
    case PDFCORE_CONVERT_RENDER_ALL:
    case PDFCORE_CONVERT_RENDER_WITH_ANNOTATIONS: return Render(page, index);
    default: throw ModuleError(PDFCORE_INVALID_ARGUMENT, "unknown convert mode");
    }
}

// The page's image, if it is all that rendering would show.
std::optional<PageImage> Reader::Converter::ExtractScan(Page page) const {
    if (m_options.annotations && !Annotations(page).empty()) return std::nullopt;
    const PageContent content = AnalysePage(page);
    if (!content.IsPlain() || !content.image || !content.image->fillsPage) return std::nullopt;
    try {
        NewDib dib = ExtractImage(page, *content.image);
        if (!Meets(dib.view, m_options)) return std::nullopt;
        return PageImage{std::move(dib), PDFCORE_KIND_WHOLE_PAGE};
    } catch (const RasterError&) {
        return std::nullopt;  // the renderer knows more formats, and shows what is left of a damaged image
    }
}

PageImage Reader::Converter::ExtractOnly(Page page) const {
    const PageContent content = AnalysePage(page);
    if (NeedsRendering(content)) throw ModuleError(PDFCORE_NEEDS_RENDERING, "the page is not one plain image");
    if (content.image) {
        return {ExtractImage(page, *content.image),
                content.image->fillsPage ? PDFCORE_KIND_WHOLE_PAGE : PDFCORE_KIND_PART_OF_PAGE};
    }
    NewDib blank = AllocatePage(page, m_options);
    std::ranges::fill(blank.view.Bits(), kWhite);
    return {std::move(blank), PDFCORE_KIND_WHOLE_PAGE};
}

PageImage Reader::Converter::Render(Page page, int32_t index) {
    NewDib dib = AllocatePage(page, m_options);
    if (!m_renderer) {
        const RenderInput input = m_reader.ForRenderer();
        m_renderer.emplace(*input.document, input.password, m_options.timeLimit);
    }
    m_renderer->Render(index, m_options.annotations, dib.view);
    return {std::move(dib), PDFCORE_KIND_RENDERED};
}

}  // namespace pdf
