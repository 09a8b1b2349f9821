// Loading every format but PDF, and choosing the loader.
#include "addons/pdf_front.h"
#include "foundation/log.h"
#include "imageio/file_formats.h"
#include "imageio/gdi_plus.h"
#include "imageio/image_operator.h"

namespace {

void LogBegin(const char* function, ByteView bytes) {
    LogTrace("CImageOperator::%s begin size-%d buffer-%p\r\n", function, static_cast<int>(bytes.size()), bytes.data());
}

ErrorCode LogEnd(const char* function, ErrorCode code) {
    LogTrace("CImageOperator::%s end %d\r\n", function, ToInt(code));
    return code;
}

}  // namespace

// ---- Files ----

bool CImageOperator::LoadImage(const FileChoice& file, ImageFileType type, const std::string& readOptions) {
    const LoadRequest request{
        .path = file.path, .kind = static_cast<uint32_t>(type), .readOptions = ReadOptionsOr(readOptions)};
    if (const auto answer = TryOperationInNewProcess(ToRecord(MemberId::LoadFile, request), file.dialog)) {
        return answer->succeeded;
    }
    if (type == ImageFileType::Undetected) type = ImageFileType::ByExtension;
    const auto files = GetOpenFileWithFilter(file, type);
    return files && LoadImageFiles(*files, request.readOptions);
}

// Goes on after a file that fails, and leaves the error of the last such file even when others were loaded.
bool CImageOperator::LoadImageFiles(std::span<const SImageFileItem> files, const std::string& readOptions) {
    if (files.empty()) return Fail(ErrorCode::UserCancelled);  // only folders were picked
    bool anyLoaded = false;
    ErrorCode code = ErrorCode::Success;
    int32_t subCode = 0;
    std::string detail;
    for (const auto& [type, path] : files) {
        if (CheckPathExists(path, PathType::File) && OpenFileOfType(path, type, readOptions)) {
            anyLoaded = true;
        } else {
            code = GetErrorCode();
            subCode = GetSubErrorCode();
            detail = GetErrorDetail();
        }
    }
    SetErrorString(detail);
    SetErrorCode(code, subCode);
    return anyLoaded;
}

bool CImageOperator::OpenFileOfType(const std::string& path, ImageFileType type, const std::string& readOptions) {
    using enum ImageFileType;
    if (type == ByExtension) type = GetImageTypeFromExtension(path).value_or(ByExtension);

    bool loaded = false;
    switch (type) {
    case Bmp:
    case Jpeg:
    case Png:
    case Gif: loaded = LoadWholeFile(path, type); break;
    case Tiff:
    case Jpeg2000: loaded = LoadMultiPageFile(path); break;
    case Pdf: loaded = LoadPDFFile(path, readOptions); break;
    case ByExtension: break;  // which is not a known one
    default: Fail(ErrorCode::FormatNotSupported); break;
    }
    // Pages know a JPEG 2000 file by the type of its loader.
    FirePostLoadEvent(path, type == Jpeg2000 ? Tiff : type, Occasion::FileLoaded);
    return loaded;
}

bool CImageOperator::LoadWholeFile(const std::string& path, ImageFileType type) {
    const bool isGif = type == ImageFileType::Gif;
    const std::optional<FileView> file = isGif ? OpenNamedImageFile(path) : OpenNamedFile(path);
    if (!file) return false;
    return isGif ? OpenImageFromMemory(file->bytes()) : LoadImageWithDll(file->bytes());
}

// The module reads these page by page from the file's view, so the file is never in memory as a whole.
bool CImageOperator::LoadMultiPageFile(const std::string& path) {
    const std::optional<FileView> file = OpenNamedImageFile(path);
    if (!file) return false;
    CImaging codec;
    codec.SetPageHandler(AddingHandler(/*flags=*/0));
    LogTrace("CImageOperator::LoadImageWithDll begin file %s\r\n", path.c_str());
    return FinishTask(Conclude(LogEnd("LoadImageWithDll", codec.LoadMultiImageFromMem(file->bytes())), codec),
                      Collection::Normal);
}

// After the work on a document, memory is likely to be scarce.
bool CImageOperator::FinishTask(bool succeeded, Collection collection) {
    KeepingError([&] { CollectMemory(collection); });
    return succeeded;
}

// ---- Bytes ----

bool CImageOperator::LoadFromBytes(ByteView file, ImageFileType type, const std::string& name, uint32_t flags) {
    using enum ImageFileType;
    bool loaded = false;
    switch (type) {
    case Bmp:
    case Jpeg:
    case Png:
    case Jpeg2000: loaded = LoadImageWithDll(file, {}, flags); break;
    case Tiff:
        loaded = GetImageTypeFromBytes(file) == Undetected
                     ? Fail(ErrorCode::ImageReadError)
                     : FinishTask(LoadImageWithDll(file, {}, flags), Collection::Normal);
        break;
    case Gif: loaded = OpenImageFromMemory(file); break;
    case Pdf: loaded = LoadPDFWithDll(PdfSource::Bytes(file), ReadOptionsOr({})); break;
    default: return Fail(ErrorCode::FormatNotSupported);
    }
    FirePostLoadEvent(name, type, Occasion::BytesLoaded);
    return loaded;
}

bool CImageOperator::LoadImageFromBytesInProcess(ByteView file, uint32_t kind) {
    if (kind == FileKind::kPlainData) return Succeed();
    if (file.empty()) return Fail(ErrorCode::InvalidValue);

    const LoadRequest request{.bytes = file, .kind = kind, .readOptions = ReadOptionsOr({})};
    if (const auto answer = TryOperationInNewProcess(ToRecord(MemberId::LoadImageFromBytesInProcess, request))) {
        return answer->succeeded;
    }
    return LoadFromBytes(file, kind == FileKind::kPdfToImages ? ImageFileType::Pdf : static_cast<ImageFileType>(kind));
}

bool CImageOperator::ConvertToDIBAndSetImg(ByteView file, ImageFileType type) {
    if (file.empty()) return Fail(ErrorCode::InvalidValue);
    const bool mayRender =
        type == ImageFileType::Pdf && GetSettings().pdfRead.ConvertMode() != PDFCORE_CONVERT_IMAGES_ONLY;
    return mayRender ? LoadImageFromBytesInProcess(file, FileKind::kPdfToImages) : LoadFromBytes(file, type);
}

// ---- The decoders ----

bool CImageOperator::LoadImageWithDll(ByteView file, std::optional<int32_t> sourceKind, uint32_t flags) {
    CImaging codec;
    codec.SetPageHandler(AddingHandler(flags));
    if (sourceKind) codec.SetFormat(static_cast<ImageFileType>(*sourceKind));
    LogBegin("LoadImageWithDll", file);
    return Conclude(LogEnd("LoadImageWithDll", codec.LoadMultiImageFromMem(file)), codec);
}

PageHandler CImageOperator::AddingHandler(uint32_t flags) {
    return [this, flags](SPageRecord& page, PageEventKind kind) {
        if (kind == PageEventKind::Progress) {
            OnLoadSaveProgress(page.index, page.total);
        } else if (kind == PageEventKind::DecodedPage) {
            const bool added =
                AddImage({std::move(page.dib), static_cast<uint32_t>(page.sourceKind), flags}).has_value();
            if (!added) page.result = GetErrorCode();
        }
    };
}

// A frame that cannot be decoded is passed over, and leaves its error.
bool CImageOperator::OpenImageFromMemory(ByteView file) {
    if (GetImageTypeFromBytes(file) == ImageFileType::Undetected) return Fail(ErrorCode::ImageReadError);
    GdiplusFrames frames(file);
    const uint32_t count = frames.GetFrameCount();

    ErrorCode error = frames.Error();
    bool anyAdded = false;
    for (uint32_t index = 0; index < count; ++index) {
        OnLoadSaveProgress(static_cast<int32_t>(index), static_cast<int32_t>(count));
        auto frame = frames.SaveFrameAsDIB(index);
        if (!frame) {
            error = frame.code;
            continue;
        }
        if (!AddImage({std::move(frame.value)})) return false;
        anyAdded = true;
    }
    SetErrorCode(error);
    return anyAdded;
}

GlobalBlock CImageOperator::LoadImageToDIBFromMem(ByteView file) {
    CImaging codec;
    LogBegin("LoadImageToDIBFromMem", file);
    auto dib = codec.DecodeToDIB(file);
    SetErrorCode(LogEnd("LoadImageToDIBFromMem", dib.code));
    return std::move(dib.value);
}

GlobalBlock CImageOperator::LoadRGBAToDIBFromBytes(ByteView pixels, const RgbaFormat& format) {
    CImaging codec;
    LogBegin("LoadRGBAToDIBFromBytes", pixels);
    auto dib = codec.RGBAToDIB(pixels, format);
    SetErrorCode(LogEnd("LoadRGBAToDIBFromBytes", dib.code));
    return std::move(dib.value);
}

// ---- Replacing an image ----

bool CImageOperator::UpdateImageWithDll(int32_t number, ByteView bytes, ImageFileType type, const RgbaFormat& format) {
    // The decoder goes by the content, whatever the caller says that it is.
    if (type != ImageFileType::Rgba && DetectImageFormat(bytes) == ImageFileType::Tiff) {
        const auto pages = CImaging().GetTiffPageCountFromMem(bytes);
        if (pages && pages.value != 1) return Fail(ErrorCode::MultipleImageUpdate);
    }

    LogBegin("UpdateImageWithDll", bytes);
    GlobalBlock dib =
        type == ImageFileType::Rgba ? LoadRGBAToDIBFromBytes(bytes, format) : LoadImageToDIBFromMem(bytes);
    const bool replaced = dib && ReplaceImage(number, std::move(dib)) && Succeed();
    LogEnd("UpdateImageWithDll", GetErrorCode());
    return replaced;
}
