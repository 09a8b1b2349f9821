/*
 * Saves images as a TIFF through the imaging codec, to a file or into memory, and wraps a lone DIB
 * as a TIFF. Images are checked against the compression and held before any writing starts. A file
 * save may be done by another process, so its choices are first settled in a request.
 */
#include "foundation/log.h"
#include "imageio/image_operator.h"

namespace {

// Values of TIFF's Compression tag.
constexpr uint32_t kCcittHuffman = 2;
constexpr uint32_t kCcittGroup3 = 3;
constexpr uint32_t kCcittGroup4 = 4;
constexpr uint32_t kPackBits = 32773;

// The options view the settings' tags.
TiffOptions MakeTiffOptions(const SOperatorSettings& settings, uint32_t compression) {
    TiffOptions options{.compression = compression, .quality = settings.jpegQuality};
    // The slots are taken by reference because the options only view them: a copy would be gone
    // after each turn. For the same reason the settings object must outlive the codec call.
    for (const STiffCustomTag& slot : settings.tiffTags) {
        if (slot.InUse()) options.tags.push_back({slot.tag, slot.value});
    }
    return options;
}

}  // namespace

bool CImageOperator::SaveAsTIFFFile(const FileChoice& file, ImageNumbers images, const TiffSave& options) {
    const SOperatorSettings settings = GetSettings();
    // Values given with the call win over the settings. Without one, overwriting is the opposite
    // of tiffMultiPage: if that is true, overwrite is false and the pages are appended to the
    // file.
    const SaveRequest request{.path = file.path,
                              .images = BuildIndexList(images),
                              .compression = options.compression.value_or(settings.tiffCompression),
                              .quality = settings.jpegQuality,
                              .overwrite = options.overwrite.value_or(!settings.tiffMultiPage)};
    // The depths have to be checked on this side, where the real images are.
    if (request.images.empty() || !CheckTiffCompression(request.images, request.compression)) return false;
    std::vector<CCachedImagePtr> pages = HoldImages(request.images);
    if (pages.empty()) return false;

    const auto target = RouteDocumentSave(MemberId::SaveAsTIFF, file, request, ImageFileType::Tiff);
    // No path means that the save has ended already, here or in a worker.
    if (!target.path) return target.savedByWorker;

    CImaging codec;
    codec.SetPageHandler(ProgressHandler());
    const TiffWriteMode mode = request.overwrite ? TiffWriteMode::Create : TiffWriteMode::Append;
    LogTrace("CImageOperator::SaveTiffWithDll begin file %s\r\n", target.path->c_str());
    const ErrorCode code =
        codec.SaveToTiffFile(*target.path, mode, std::move(pages), MakeTiffOptions(settings, request.compression));
    LogTrace("CImageOperator::SaveTiffWithDll end %d\r\n", ToInt(code));

    const bool saved = Conclude(code, codec);
    FirePostLoadEvent(*target.path, ImageFileType::Tiff, Occasion::FileSaved);
    return FinishTask(saved, Collection::Urgent);
}

GlobalBlock CImageOperator::SaveAsTIFFToMemory(ImageNumbers images, uint32_t compression) {
    const std::vector<int32_t> numbers = BuildIndexList(images);
    if (numbers.empty() || !CheckTiffCompression(numbers, compression)) return {};
    std::vector<CCachedImagePtr> pages = HoldImages(numbers);
    if (pages.empty()) return {};

    const SOperatorSettings settings = GetSettings();
    CImaging codec;
    codec.SetPageHandler(ProgressHandler());
    LogTrace("CImageOperator::SaveTiffWithDll begin\r\n");
    auto file = codec.SaveToTiff(std::move(pages), MakeTiffOptions(settings, compression));
    LogTrace("CImageOperator::SaveTiffWithDll end %d, size %d\r\n", ToInt(file.code),
             static_cast<int>(file.value.size()));

    FinishTask(Conclude(file.code, codec), Collection::Urgent);
    return std::move(file.value);
}

GlobalBlock CImageOperator::ConvertDIBToTiff(GlobalBlock dib, uint32_t compression) {
    if (!dib) {
        Fail(ErrorCode::InvalidValue);
        return {};
    }
    // A separate operator holds the DIB, so the images of this one stay untouched and "all images"
    // means just that page.
    CImageOperator pages;
    GlobalBlock file =
        pages.AddImage({std::move(dib)}) ? pages.SaveAsTIFFToMemory(kAllImages, compression) : GlobalBlock();
    // Any failure was recorded in the temporary operator and would be lost with it.
    TakeErrorOf(pages);
    return file;
}

// Compressions 2, 3, 4 and 32773 are accepted for 1-bit images only; any other value, such as 5,
// passes without a look at the images.
bool CImageOperator::CheckTiffCompression(ImageNumbers images, uint32_t compression) {
    switch (compression) {
    case kCcittHuffman:
    case kCcittGroup3:
    case kCcittGroup4:
    case kPackBits: return CheckBitDepths(images, {1}, ErrorCode::TiffFormatError);
    default: return true;
    }
}
