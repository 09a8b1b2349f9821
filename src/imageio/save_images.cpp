// The formats of one image: BMP, JPEG and PNG.
#include <algorithm>

#include "foundation/atomic_file.h"
#include "foundation/log.h"
#include "imageio/image_operator.h"

namespace {

// JPEG stores width and height in 16 bits each.
constexpr uint32_t kMaxJpegSide = 65535;
constexpr int kTrueColorBits = 24;

// A BMP file is this header, followed by the DIB as it is.
BITMAPFILEHEADER BmpFileHeader(const DibView& dib) {
    // The shift binds tighter than the "or", so this is 0x42 | 0x4D00 = 0x4D42, which
    // little-endian order puts into the file as the letters BM.
    constexpr WORD kSignature = 'B' | 'M' << 8;
    // Whatever precedes the pixels in the DIB, that is its header and colour table. With a 40-byte
    // header and 256 colours of 4 bytes this is 1064, and bfOffBits becomes 14 + 1064 = 1078.
    const size_t bitsOffset = dib.Bytes().size() - dib.Bits().size();
    return {.bfType = kSignature,
            .bfSize = static_cast<DWORD>(sizeof(BITMAPFILEHEADER) + dib.Bytes().size()),
            .bfOffBits = static_cast<DWORD>(sizeof(BITMAPFILEHEADER) + bitsOffset)};
}

// Written in its two parts, which saves a copy of the page.
bool WriteBmpFile(const std::string& path, const DibView& dib) {
    PendingFile pending(path);
    // CREATE_NEW fails if the temporary name is already taken, so no existing file is overwritten
    // here.
    UniqueHandle file = CreateFileUtf8(pending.TemporaryPath(), GENERIC_WRITE, 0, CREATE_NEW);
    if (!file || !WriteAll(file.get(), BytesOf(BmpFileHeader(dib))) || !WriteAll(file.get(), dib.Bytes())) return false;
    // The handle was opened without sharing, so it has to be closed before Commit can put the file
    // in its place.
    file.reset();
    return pending.Commit() == ErrorCode::Success;
}

}  // namespace

// ---- Files ----

bool CImageOperator::SaveAsBMPFile(const FileChoice& file, int32_t number) {
    // BMP and PNG take no quality; the 0 only fills the parameter and is not read for these types.
    return SaveOneImage(MemberId::SaveAsBMP, file, number, ImageFileType::Bmp, /*quality=*/0);
}

bool CImageOperator::SaveAsJPEGFile(const FileChoice& file, int32_t number, uint16_t quality) {
    return SaveOneImage(MemberId::SaveAsJPEG, file, number, ImageFileType::Jpeg, quality);
}

bool CImageOperator::SaveAsPNGFile(const FileChoice& file, int32_t number) {
    return SaveOneImage(MemberId::SaveAsPNG, file, number, ImageFileType::Png, /*quality=*/0);
}

bool CImageOperator::SaveAsGIF(const FileChoice& /*file*/, int32_t /*number*/) {
    return Fail(ErrorCode::MethodNotSupported);
}

// Goes straight to the writer: no dialog, no path preparation and no other process, so the caller
// must pass a path that is ready for writing.
bool CImageOperator::SaveAsPNGFileInner(const std::string& path, int32_t number) {
    return WriteImageFile(path, number, ImageFileType::Png, /*quality=*/0);
}

// Checks the image number first, then offers the save to another process, and only prepares the
// path and writes here if that gave no answer. An answer is final, even if it reports a failure.
bool CImageOperator::SaveOneImage(MemberId operation, const FileChoice& file, int32_t number, ImageFileType type,
                                  uint16_t quality) {
    const SaveRequest request{.path = file.path, .images = BuildIndexList({&number, 1}), .quality = quality};
    if (request.images.empty() || !IsValidImageIndex(request.images.front())) return false;
    if (const auto answer = TryOperationInNewProcess(ToRecord(operation, request), file.dialog))
        return answer->succeeded;

    const auto path = PrepareImageFile(file, type);
    return path && WriteImageFile(*path, request.images.front(), type, quality);
}

// A BMP is streamed to disk from the DIB, while the other types are encoded in memory first and
// then replace the file in one step. A failed read or encoding returns before the destination is
// touched.
bool CImageOperator::WriteImageFile(const std::string& path, int32_t number, ImageFileType type, uint16_t quality) {
    const SharedDib dib = ReadImage(number);
    if (!dib) return false;

    if (type == ImageFileType::Bmp) {
        const auto view = DibView::Of(*dib);
        if (!view) {
            LogDebug("BMP format error or not supported. for function: CImageOperator::SaveAsBMPFile.\r\n");
            return Fail(ErrorCode::BmpFormatError);
        }
        if (!WriteBmpFile(path, *view)) return FailWithLastError(ErrorCode::FileWriteError);
    } else {
        const GlobalBlock bytes = EncodeDIB(*dib, type, quality);
        if (!bytes) return false;
        if (ReplaceFileAtomically(path, bytes) != ErrorCode::Success)
            return FailWithLastError(ErrorCode::FileWriteError);
    }
    // Cleared before the event, so that a handler asking for the error state finds success.
    ClearError();
    FirePostLoadEvent(path, type, Occasion::FileSaved);
    return true;
}

// ---- Memory ----

GlobalBlock CImageOperator::SaveAsBMPToMemory(int32_t number) {
    return SaveOneImageToMemory(number, ImageFileType::Bmp, /*quality=*/0);
}

GlobalBlock CImageOperator::SaveAsJPEGToMemory(int32_t number, uint16_t quality) {
    return SaveOneImageToMemory(number, ImageFileType::Jpeg, quality);
}

GlobalBlock CImageOperator::SaveAsPNGToMemory(int32_t number) {
    return SaveOneImageToMemory(number, ImageFileType::Png, /*quality=*/0);
}

// Only TIFF and PDF take the whole list. The other types hold one image, so the list 2, 5 saved as
// PNG gives image 2 alone. An empty list is refused first, which also keeps front() valid.
GlobalBlock CImageOperator::SaveImagesToMemory(ImageNumbers images, ImageFileType type) {
    if (images.empty()) {
        Fail(ErrorCode::InvalidValue);
        return {};
    }
    const SOperatorSettings settings = GetSettings();
    if (type == ImageFileType::Tiff) return SaveAsTIFFToMemory(images, settings.tiffCompression);
    if (type == ImageFileType::Pdf) return SaveAsPDFToMemory(images);
    return SaveOneImageToMemory(images.front(), type, settings.jpegQuality);
}

GlobalBlock CImageOperator::SaveOneImageToMemory(int32_t number, ImageFileType type, uint16_t quality) {
    const SharedDib dib = ReadImage(number);
    return dib ? EncodeDIB(*dib, type, quality) : GlobalBlock();
}

// ---- The encoders ----

GlobalBlock CImageOperator::EncodeDIB(ByteView dib, ImageFileType type, uint16_t quality) {
    // Types without an encoder here, GIF, TIFF and PDF among them, are refused with an error and
    // an empty block.
    switch (type) {
    case ImageFileType::Bmp: return SaveAsBMPFromDIB(dib);
    case ImageFileType::Jpeg: return EncodeDIBToJpeg(dib, quality);
    case ImageFileType::Png: return EncodeDIBToPng(dib);
    default: Fail(ErrorCode::FormatNotSupported); return {};
    }
}

GlobalBlock CImageOperator::SaveAsBMPFromDIB(ByteView dib) {
    const auto view = DibView::Of(dib);
    if (!view) {
        LogDebug("BMP format error or not supported. for function: CImageOperator::SaveAsBMPInMemoryInner.\r\n");
        Fail(ErrorCode::BmpFormatError);
        return {};
    }
    const BITMAPFILEHEADER header = BmpFileHeader(*view);
    // One block for both parts: the 14 bytes of the file header, then the DIB unchanged.
    GlobalBlock file = GlobalBlock::Allocate(sizeof header + view->Bytes().size());
    if (!file) {
        FailWithLastError(ErrorCode::LowMemory);
        return {};
    }
    std::ranges::copy(BytesOf(header), file.data());
    std::copy_n(view->Bytes().data(), view->Bytes().size(), file.data() + sizeof header);
    ClearError();
    return file;
}

// Gives a BMP of at least 24 bits per pixel: an 8-bit DIB is converted by the codec, one of 24 or
// 32 bits is only given its file header. An unreadable DIB takes the second way too, because
// SaveAsBMPFromDIB reports the format error.
GlobalBlock CImageOperator::SaveAsBMPInMemory(ByteView dib) {
    const auto view = DibView::Of(dib);
    if (!view || view->BitCount() >= kTrueColorBits) return SaveAsBMPFromDIB(dib);
    CImaging codec;
    auto file = codec.SaveDIBToBmp(dib, kTrueColorBits);
    Conclude(file.code, codec);
    return std::move(file.value);
}

GlobalBlock CImageOperator::EncodeDIBToJpeg(ByteView dib, uint16_t quality) {
    const auto view = DibView::Of(dib);
    // An unreadable DIB and one that is too large get different codes: a width of 70000 gives
    // BmpFileError. The cast turns a negative maximum into a huge number, so that is refused as
    // well.
    if (!view || static_cast<uint32_t>(std::max(view->Width(), view->Height())) > kMaxJpegSide) {
        Fail(view ? ErrorCode::BmpFileError : ErrorCode::BmpFormatError);
        return {};
    }
    CImaging codec;
    auto file = codec.SaveDIBToJpeg(dib, quality);
    // Every codec failure gets the same code; the codec is passed along so that Conclude can draw
    // on it. The file is moved out only afterwards.
    Conclude(file ? ErrorCode::Success : ErrorCode::JpegFileError, codec);
    return std::move(file.value);
}

// Unlike the JPEG encoder, this leaves judging the DIB to the codec, so a bad one ends as
// PngFormatError.
GlobalBlock CImageOperator::EncodeDIBToPng(ByteView dib) {
    CImaging codec;
    auto file = codec.SaveDIBToPng(dib);
    Conclude(file ? ErrorCode::Success : ErrorCode::PngFormatError, codec);
    return std::move(file.value);
}

// ---- Getting at the images ----

SharedDib CImageOperator::ReadImage(int32_t number) {
    const CCachedImagePtr image = GetImage(number);
    if (!image) return nullptr;
    SharedDib dib = image->GetImageForRead();
    // An error that is already recorded is kept. The general one is set only if the state would
    // otherwise still say success next to a missing image.
    if (!dib && GetErrorCode() == ErrorCode::Success) Fail(ErrorCode::ImageReadError);
    return dib;
}

// The records alone: the writers fetch the pixels of one after the other. Empty when any is missing.
std::vector<CCachedImagePtr> CImageOperator::HoldImages(ImageNumbers images) {
    std::vector<CCachedImagePtr> held;
    for (const int32_t number : BuildIndexList(images)) {
        // The new element itself is tested. One missing image drops the whole list, so callers
        // need only check for empty and never save part of the pages.
        if (!held.emplace_back(GetImage(number))) return {};
    }
    return held;
}

// A worker has only stand-ins, whose depths the service has checked.
bool CImageOperator::CheckBitDepths(ImageNumbers images, std::initializer_list<int> allowed, ErrorCode refusal) {
    if (m_task) return true;
    return std::ranges::all_of(images, [&](int32_t number) {
        const CCachedImagePtr image = GetImage(number);
        if (!image) return false;
        // Fail returns false, so the first image of another depth records the refusal and ends the
        // check. With only 1 allowed, an 8-bit image is refused.
        return std::ranges::find(allowed, image->GetImageHeader().biBitCount) != allowed.end() || Fail(refusal);
    });
}
