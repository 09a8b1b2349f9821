#include "pdf/reader.h"

#include <algorithm>
#include <cmath>
#include <deque>

#include <qpdf/BufferInputSource.hh>
#include <qpdf/QPDFWriter.hh>

#include "foundation/json.h"
#include "pdf/image_extraction.h"
#include "pdf/streams.h"
#include "raster/barrier.h"

namespace pdf {
namespace {

constexpr uint8_t kWhite = 0xFF;

// A renderer starts, reads the document and loads its fonts in about the time that it renders a page or two at 200 dpi.
constexpr int32_t kPagesPerRenderer = 2;
// Pages queued or rendered ahead of the one handed over, for each renderer: one drawn while another waits.
constexpr size_t kPagesAheadPerRenderer = 2;
// The images of pages rendered ahead, beyond the first of them: 45 A4 pages in colour at 200 dpi.
constexpr size_t kMostBytesAhead = size_t{512} << 20;
// Each renderer holds a copy of the document.
constexpr uint64_t kMostDocumentCopyBytes = uint64_t{1} << 30;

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
std::shared_ptr<Buffer> WrittenCopy(QPDF& document) {
    QPDFWriter writer(document);
    writer.setOutputMemory();
    writer.setPreserveEncryption(false);
    writer.setCompressStreams(false);
    writer.setDecodeLevel(qpdf_dl_none);
    writer.write();
    return std::shared_ptr<Buffer>(writer.getBuffer());
}

int32_t CeilingOf(int64_t dividend, int64_t divisor) {
    return static_cast<int32_t>(std::min<int64_t>((dividend + divisor - 1) / divisor, INT32_MAX));
}

bool NeedsRendering(const PageContent& content) {
    return !content.IsPlain() || (content.image && !CanExtractImage(content.image->stream));
}

}  // namespace

Reader::Reader(const void* source, uint32_t size, const std::string& password)
    : m_open(OpenerOf(source, size)), m_input(m_open()), m_source(OpenDocument(m_input, {password})) {}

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
    if (!m_source.repaired) {
        m_input->seek(0, SEEK_END);
        return {m_open, m_source.password, static_cast<uint64_t>(m_input->tell())};
    }
    std::shared_ptr<Buffer> copy = WrittenCopy(Document());
    const uint64_t size = copy->getSize();
    return {[copy = std::move(copy)] { return std::make_shared<BufferInputSource>("repaired", copy.get()); }, "", size};
}

Reader::Converter::Converter(Reader& reader, int32_t convertMode, const RenderOptions& options)
    : m_reader(reader), m_convertMode(convertMode), m_options(options) {
    m_options.annotations |= convertMode == PDFCORE_CONVERT_RENDER_WITH_ANNOTATIONS;
}

PageImage Reader::Converter::Convert(int32_t index) {
    Pending pending = Prepare(index, 1);
    return Finish(pending);
}

void Reader::Converter::ConvertAll(const std::function<bool(int32_t index, PageImage image)>& take) {
    const auto count = static_cast<int32_t>(m_reader.Document().getAllPages().size());
    std::deque<Pending> ahead;
    size_t bytesAhead = 0;
    for (int32_t next = 0, first = 0;; ++first) {
        while (next < count && (ahead.empty() || (!ahead.back().failure && MayLookAhead(ahead.size(), bytesAhead)))) {
            ahead.push_back(Prepare(next, count - next));
            bytesAhead += ahead.back().bytes;
            ++next;
        }
        if (ahead.empty()) return;
        Pending pending = std::move(ahead.front());
        ahead.pop_front();
        bytesAhead -= pending.bytes;
        if (!take(first, Finish(pending))) return;
    }
}

// Any failure waits for its turn, so that the pages before it are handed over first.
Reader::Converter::Pending Reader::Converter::Prepare(int32_t index, int32_t pagesLeft) {
    Pending pending;
    try {
        const Page page = PageAt(m_reader.Document(), index);
        switch (m_convertMode) {
        case PDFCORE_CONVERT_IMAGES_ONLY: pending.image = ExtractOnly(page); return pending;
        case PDFCORE_CONVERT_DEFAULT:
        case PDFCORE_CONVERT_AUTO:
            pending.image = ExtractScan(page);
            if (pending.image) return pending;
            break;
        case PDFCORE_CONVERT_RENDER_ALL:
        case PDFCORE_CONVERT_RENDER_WITH_ANNOTATIONS: break;
        default: throw ModuleError(PDFCORE_INVALID_ARGUMENT, "unknown convert mode");
        }
        NewDib dib = AllocatePage(page, m_options);
        pending.bytes = dib.view.Bytes().size();
        StartRenderers(pending.bytes, pagesLeft);
        m_renderers->Queue(index, m_options.annotations, std::move(dib));
    } catch (...) {
        pending.failure = std::current_exception();
    }
    return pending;
}

PageImage Reader::Converter::Finish(Pending& pending) {
    if (pending.failure) std::rethrow_exception(pending.failure);
    if (pending.image) return std::move(*pending.image);
    return {m_renderers->Take(), PDFCORE_KIND_RENDERED};
}

// Only while renderers can work meanwhile is a page worth converting early.
bool Reader::Converter::MayLookAhead(size_t pagesAhead, size_t bytesAhead) const {
    return m_renderers && pagesAhead < kPagesAheadPerRenderer * static_cast<size_t>(m_renderers->Renderers()) &&
           bytesAhead < kMostBytesAhead;
}

void Reader::Converter::StartRenderers(size_t pageBytes, int32_t pagesLeft) {
    if (m_renderers) return;
    RenderInput input = m_reader.ForRenderer();
    const int32_t wanted =
        std::min({CeilingOf(pagesLeft, kPagesPerRenderer), CeilingOf(kMostBytesAhead, std::max<size_t>(pageBytes, 1)),
                  CeilingOf(kMostDocumentCopyBytes, std::max<uint64_t>(input.size, 1))});
    m_cores.emplace(wanted);
    m_renderers.emplace(std::move(input.open), std::move(input.password), m_options.timeLimit,
                        std::max(m_cores->Count(), 1));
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

}  // namespace pdf
