// PDFs become images page by page. A document may be kept meanwhile, so that saving can copy its unchanged pages.
#include <algorithm>

#include "addons/pdf_front.h"
#include "foundation/json_members.h"
#include "imageio/image_operator.h"
#include "imageio/kept_pdf.h"

namespace {

constexpr int kPointsPerInch = 72;
constexpr uint32_t kPdfPageFlags = 2;

// The resolution at which so many pixels fill so many points. Scanners' resolutions are multiples of ten.
int DpiOnPage(int pixels, int points) {
    constexpr int kStep = 10;
    constexpr double kHighest = 100000;
    const auto dpi = static_cast<int>(std::min(double{kPointsPerInch} * pixels / points + 0.5, kHighest));
    return dpi == kPointsPerInch ? dpi : dpi / kStep * kStep;
}

// Gives the image the resolution that its page implies, if it has none, and turns it as the page is turned.
bool FitToPage(CImage& image, const SPageRecord& page) {
    const BITMAPINFOHEADER& header = image.Dib().Header();
    const bool lacksResolution = header.biXPelsPerMeter == 0 || header.biYPelsPerMeter == 0;
    if (lacksResolution && page.pageWidth > 0 && page.pageHeight > 0) {
        const int xDpi = DpiOnPage(image.GetWidth(), page.pageWidth);
        const int yDpi = DpiOnPage(image.GetHeight(), page.pageHeight);
        if (xDpi > 0 && yDpi > 0 && !image.SetDPI(xDpi, yDpi, /*resample=*/false, Interpolation::Nearest)) return false;
    }
    return page.rotation == 0 || image.Rotate(static_cast<float>(page.rotation), {}, /*keepSize=*/false);
}

}  // namespace

// One conversion. It hands each decoded page to a consumer until one is refused, and notes where the pages came from.
class CImageOperator::PdfLoad {
public:
    // Gives false, with the error recorded, for a page that it does not take. The image may borrow the module's bytes,
    // which are valid during the call only.
    using Consumer = std::function<bool(const SPageRecord& page, CImage& image)>;

    explicit PdfLoad(CImageOperator& owner) : m_owner(owner) {
        m_front.SetCustomDllPath(owner.GetSettings().pdfDllPath);
    }

    CPDFAddOn& Front() { return m_front; }
    // Why a page was refused, if one was.
    ErrorCode Refusal() const { return m_refusal; }

    ErrorCode Convert(const PdfSource& source, const std::string& readOptions, const Consumer& consumer,
                      bool keepSource) {
        m_front.SetPageHandler([&](SPageRecord& record, PageEventKind kind) {
            if (kind == PageEventKind::PdfPageImage) OnPdfPage(record, consumer);
            if (kind == PageEventKind::PdfSource && keepSource) KeepSource(record);
        });
        const ErrorCode code = m_front.ConvertPDF(source, std::nullopt, readOptions);
        m_front.SetPageHandler({});

        const LastErrorKeeper lastError;
        const SPdfInfo info = ParsePdfInfoJson(m_front.InfoText()).value_or(SPdfInfo{.version = ""});
        m_owner.ChangeSettings([&info](SOperatorSettings& settings) { settings.pdfInfo = info; });
        return code;
    }

    // Appends this document to the owner's load-source information.
    void PublishSource() const {
        if (m_document.isNull()) return;
        const std::lock_guard lock(m_owner.m_settingsLock);
        Json::Value documents = ParseJsonString(m_owner.m_loadSourceInfo).value_or(Json::arrayValue);
        documents.append(m_document);
        m_owner.m_loadSourceInfo = SerializeJson(documents);
    }

private:
    void OnPdfPage(SPageRecord& page, const Consumer& consumer) {
        if (m_refusal == ErrorCode::Success) {
            CImage image;
            const bool decoded = m_owner.DecodePdfPage(page, image);
            if (decoded && consumer(page, image)) return CountPage(page.total);
            const ErrorCode code = m_owner.GetErrorCode();
            m_refusal = code == ErrorCode::Success ? ErrorCode::GeneralFailure : code;
        }
        page.result = m_refusal;
    }

    void CountPage(int32_t total) {
        if (m_document.isNull()) m_document["totalPage"] = total;
        m_document["pages"] = ++m_pages;
    }

    // Only a document with one image for each of its pages can stand in for them.
    void KeepSource(const SPageRecord& record) {
        if (m_pages == 0 || m_pages != m_document["totalPage"].asInt() || record.data.empty()) return;
        const auto path = SaveTempPdfFile(record.data);
        if (!path) return;
        m_document["source"] = *path;
        m_document["password"] = record.password;
        m_document["deleteAnnots"] = record.hasAnnotations;
        m_document.removeMember("pages");
    }

    CImageOperator& m_owner;
    CPDFAddOn m_front;
    Json::Value m_document;
    int32_t m_pages = 0;
    ErrorCode m_refusal = ErrorCode::Success;
};

bool CImageOperator::ConvertPDFFileToImages(const std::string& path, const std::string& readOptions) {
    if (path.empty()) return Fail(ErrorCode::InvalidValue);
    const LoadRequest request{.path = path, .kind = FileKind::kPdfToImages, .readOptions = ReadOptionsOr(readOptions)};
    if (const auto answer = TryOperationInNewProcess(ToRecord(MemberId::LoadFile, request))) return answer->succeeded;
    return OpenFileOfType(path, ImageFileType::Pdf, request.readOptions);
}

bool CImageOperator::LoadPDFFile(const std::string& path, const std::string& readOptions) {
    const std::optional<FileView> file = OpenNamedImageFile(path);
    return file && LoadPDFWithDll(PdfSource::Bytes(file->bytes()), readOptions);
}

bool CImageOperator::LoadPDFWithDll(const PdfSource& source, const std::string& readOptions) {
    const auto addPage = [this](const SPageRecord& page, CImage& image) {
        OnLoadSaveProgress(page.index, page.total);
        const auto kind = static_cast<uint32_t>(page.sourceKind);
        if (image.IsBorrowed()) return AddImageCopy({image.Dib().Bytes(), kind, kPdfPageFlags});
        return AddImage({image.Detach(), kind, kPdfPageFlags}).has_value();
    };
    PdfLoad load(*this);
    ErrorCode code = load.Convert(source, readOptions, addPage, /*keepSource=*/true);
    if (load.Refusal() != ErrorCode::Success) {
        code = load.Refusal();
    } else if (code != ErrorCode::Success) {
        code = code == kPdfWrongPassword ? ErrorCode::PdfPasswordRefused
               : code == kPdfTooLarge    ? ErrorCode::InvalidValue
                                         : ErrorCode::PdfModuleFailed;
    }
    const bool loaded = Conclude(code, load.Front());
    load.PublishSource();
    return FinishTask(loaded, Collection::Normal);
}

bool CImageOperator::DecodePdfPage(const SPageRecord& page, CImage& image) {
    if (page.dataType == PDFCORE_IMAGE_DIB) {
        image.Attach(CImage::ReadOnly{page.data});
    } else if (page.dataType >= PDFCORE_IMAGE_JPEG && page.dataType <= PDFCORE_IMAGE_PNG) {
        GlobalBlock dib = LoadImageToDIBFromMem(page.data);
        if (!dib) return false;
        image.Attach(std::move(dib));
    } else {
        return Fail(ErrorCode::UnrecognizedExtension);
    }
    if (image.IsValid() && FitToPage(image, page)) return true;
    return Fail(image.IsValid() ? MatchImageEditorErrorCode(image.GetErrorCode()) : ErrorCode::FormatNotSupported);
}

bool CImageOperator::UpdateImageFromPDF(int32_t number, ByteView pdf, const std::string& readOptions) {
    const std::string options = ReadOptionsOr(readOptions);
    PdfLoad load(*this);
    const auto pages = load.Front().GetPDFPageCount(pdf, JsonText(ParseJsonObject(options), "password"));
    if (!pages) return Conclude(ErrorCode::PdfModuleFailed, load.Front());
    if (pages.value != 1) return Fail(ErrorCode::MultipleImageUpdate);

    // The image is replaced only once the whole conversion has succeeded.
    GlobalBlock replacement;
    const auto keepPage = [this, &replacement](const SPageRecord&, CImage& image) {
        replacement = image.Detach();
        return replacement || Fail(ErrorCode::LowMemory);
    };
    const ErrorCode code = load.Convert(PdfSource::Bytes(pdf), options, keepPage, /*keepSource=*/false);
    if (load.Refusal() != ErrorCode::Success) return Fail(load.Refusal());
    if (code != ErrorCode::Success || !replacement) return Conclude(ErrorCode::PdfModuleFailed, load.Front());
    return ReplaceImage(number, std::move(replacement)) && Succeed();
}
