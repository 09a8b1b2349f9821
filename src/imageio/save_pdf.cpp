/*
 * Saves images as one PDF through the PDF add-on, to a file or into memory. Both ways build the
 * index list, hold the images, pick one settings text and derive the save options from it. The
 * file save first packs all of this into a request, because another process may do the work; only
 * if a path comes back does it write here.
 */
#include "addons/pdf_front.h"
#include "foundation/json_members.h"
#include "imageio/image_operator.h"
#include "imageio/kept_pdf.h"

namespace {

// The values of the PDFCompressionType property that do not suit every image.
enum class PdfCompression : uint32_t { Fax3 = 1, Fax4 = 2, RunLength = 4, Jpeg = 5 };

// The first text that is not empty wins as a whole and nothing is merged: the call's own, then the
// one in the settings, then one built from the single properties. A quality that was never set is
// passed on as absent, not as a number.
std::string SettingsText(const PdfSave& given, const SOperatorSettings& settings) {
    if (!given.settings.empty()) return given.settings;
    if (!settings.pdfSaveSettings.empty()) return settings.pdfSaveSettings;
    const bool hasQuality = settings.pdfJpegQuality != SOperatorSettings::kQualityNotSet;
    return BuildPdfInfoJson(settings.pdfInfo, settings.pdfCompression,
                            hasQuality ? std::optional(settings.pdfJpegQuality) : std::nullopt);
}

PdfSaveOptions MakeSaveOptions(const std::string& settings, const std::string& sources) {
    const Json::Value root = ParseJsonObject(settings);
    const bool resizesPages = JsonInt(root, "pageType") != 0;  // which a copied page would escape
    // The number may match no known format. Only the two that produce text are kept below, and all
    // others become None.
    const auto format = static_cast<OcrOutputFormat>(JsonInt(root, "ocrOutputFormat"));
    const bool hasText = format == OcrOutputFormat::TextOnly || format == OcrOutputFormat::ImageOverText;
    return {.settings = settings,
            .pdfInfos = sources,
            .keepSource = JsonFlag(root, "keepOriginalPdf", true) && !resizesPages,
            .ocrOutputFormat = hasText ? format : OcrOutputFormat::None,
            .loadKeptSource = LoadTempPdfFile};
}

// Folds every failure of the module into one code, so callers need not know the module's own.
ErrorCode SaveError(ErrorCode moduleResult) {
    return moduleResult == ErrorCode::Success ? ErrorCode::Success : ErrorCode::PdfModuleFailed;
}

}  // namespace

bool CImageOperator::SaveAsPDFFile(const FileChoice& file, ImageNumbers images, const PdfSave& options) {
    const SOperatorSettings settings = GetSettings();
    SaveRequest request{.path = file.path,
                        .images = BuildIndexList(images),
                        .compression = settings.pdfCompression,
                        .quality = settings.jpegQuality,
                        .pdfSettings = SettingsText(options, settings)};
    // Must come before the save is handed over, since CheckBitDepths accepts everything when it
    // runs in a worker.
    if (request.images.empty() || !CheckPdfCompression(request.images, request.compression)) return false;
    std::vector<CCachedImagePtr> pages = HoldImages(request.images);
    if (pages.empty()) return false;
    // Built here because the text refers to this object's images; a worker gets it ready-made in
    // the request.
    request.pdfSources = options.sources.empty() ? BuildImagesSourceJson(request.images) : options.sources;

    const auto target = RouteDocumentSave(MemberId::SaveAsPDF, file, request, ImageFileType::Pdf);
    // Without a path there is nothing left to write: a worker has dealt with the save, or no path
    // could be prepared.
    if (!target.path) return target.savedByWorker;

    CPDFAddOn pdf;
    pdf.SetCustomDllPath(settings.pdfDllPath);
    pdf.SetPageHandler(ProgressHandler());
    const ErrorCode result =
        pdf.SaveToPdfFile(*target.path, std::move(pages), MakeSaveOptions(request.pdfSettings, request.pdfSources));

    const bool saved = Conclude(SaveError(result), pdf);
    FirePostLoadEvent(*target.path, ImageFileType::Pdf, Occasion::FileSaved);
    return FinishTask(saved, Collection::Urgent);
}

GlobalBlock CImageOperator::SaveAsPDFToMemory(ImageNumbers images, const PdfSave& options) {
    const std::vector<int32_t> numbers = BuildIndexList(images);
    if (numbers.empty()) return {};
    std::vector<CCachedImagePtr> pages = HoldImages(numbers);
    if (pages.empty()) return {};

    const SOperatorSettings settings = GetSettings();
    const std::string sources = options.sources.empty() ? BuildImagesSourceJson(numbers) : options.sources;
    CPDFAddOn pdf;
    pdf.SetCustomDllPath(settings.pdfDllPath);
    pdf.SetPageHandler(ProgressHandler());
    auto file = pdf.SaveToPdfInMemory(std::move(pages), MakeSaveOptions(SettingsText(options, settings), sources));

    // The caller sees a failure through the error state, which is set before the block is moved
    // out.
    FinishTask(Conclude(SaveError(file.code), pdf), Collection::Urgent);
    return std::move(file.value);
}

bool CImageOperator::CheckPdfCompression(ImageNumbers images, uint32_t compression) {
    // The enum has a fixed underlying type, so any number may be cast to it, and unlisted ones
    // such as 3 pass unchecked. Values 1, 2 and 4 need 1-bit images; 5 takes 8 or 24 bits, so a
    // 32-bit image is refused.
    switch (static_cast<PdfCompression>(compression)) {
    case PdfCompression::Fax3:
    case PdfCompression::Fax4:
    case PdfCompression::RunLength: return CheckBitDepths(images, {1}, ErrorCode::PdfFormatError);
    case PdfCompression::Jpeg: return CheckBitDepths(images, {8, 24}, ErrorCode::JpegBitDepthUnsupported);
    default: return true;
    }
}
