// Areas and display copies of images, as bytes.
#include "foundation/log.h"
#include "imageio/image_operator.h"

namespace {

constexpr uint32_t kAreaPageFlags = 2;
constexpr int kMinJpegBits = 8;

// One open edge, right or bottom, is enough; left and top are not looked at.
bool HasOpenEdge(const RECT& region) {
    return region.right == kWholeImage.right || region.bottom == kWholeImage.bottom;
}

// A region without width or height also stands for the whole image, so {10, 10, 10, 50} crops
// nothing.
bool IsWholeImage(const RECT& region) {
    return HasOpenEdge(region) || region.right == region.left || region.bottom == region.top;
}

// JPEG would blur the few exact colours of a palette.
bool HasColorPalette(ByteView dib) {
    // Bytes that make no DibView answer false, and so does every depth other than 8 bits.
    const auto view = DibView::Of(dib);
    return view && view->BitCount() == kMinJpegBits && !view->HasGrayPalette();
}

// The header is that of the cached image, not of the scaled copy. With automatic encoding, a
// 24-bit image of 2000 by 3000 asked for at 800 by 600 goes out as JPEG, but at 2000 by 3000 as
// PNG. Below 8 bits even an explicit request for JPEG is declined.
bool WantsJpeg(const DisplayRequest& request, const BITMAPINFOHEADER& header) {
    if (header.biBitCount < kMinJpegBits) return false;
    const bool atOwnSize = request.maxWidth == header.biWidth && request.maxHeight == header.biHeight;
    return request.encoding == ImageFileType::Jpeg || (request.encoding == DisplayRequest::kAutomatic && !atOwnSize);
}

}  // namespace

std::optional<BITMAPINFOHEADER> CImageOperator::GetImageInfo(int32_t number) {
    const CCachedImagePtr image = GetImage(number);
    if (!image) return std::nullopt;
    return image->GetImageHeader();
}

// The region is first converted to the order in which the rows are stored, and only then checked
// against the image. A refused rectangle and a failed copy both end as an empty block, with the
// image's error translated for this object.
GlobalBlock CImageOperator::CropImageRegion(ByteView dib, const RECT& region) {
    CImage image(CImage::ReadOnly{dib});
    const RECT rows = ToStoredRows(region, image.GetHeight());
    GlobalBlock cut = image.CheckRect(rows) ? image.CopyRect(rows) : GlobalBlock();
    if (!cut) Fail(MatchImageEditorErrorCode(image.GetErrorCode()));
    return cut;
}

// The caller gets a block of its own even for the whole image, since the DIB that was read is
// shared.
GlobalBlock CImageOperator::CopyArea(const ImageArea& area) {
    const SharedDib dib = ReadImage(area.number);
    if (!dib) return {};
    if (!IsWholeImage(area.region)) return CropImageRegion(*dib, area.region);
    GlobalBlock copy = dib->Clone();
    if (!copy) Fail(ErrorCode::LowMemory);
    return copy;
}

// This and GetSelectedAreaDocument hand over to each other on opposite tests of the type, so the
// two must be changed together or they could call each other without end.
GlobalBlock CImageOperator::GetSelectedAreaData(const ImageArea& area, ImageFileType type, uint16_t quality) {
    if (type == ImageFileType::Tiff || type == ImageFileType::Pdf)
        return GetSelectedAreaDocument({&area, 1}, type, quality);

    const SharedDib dib = ReadImage(area.number);
    if (!dib) return {};
    // The result is then PNG although JPEG was asked for. The test comes before the branch below,
    // so that whole images and cut ones are treated alike.
    if (type == ImageFileType::Jpeg && HasColorPalette(*dib)) type = ImageFileType::Png;
    if (IsWholeImage(area.region)) return EncodeDIB(*dib, type, quality);

    const GlobalBlock cut = CropImageRegion(*dib, area.region);
    return cut ? EncodeDIB(cut, type, quality) : GlobalBlock();
}

GlobalBlock CImageOperator::GetSelectedAreaDocument(std::span<const ImageArea> areas, ImageFileType type,
                                                    uint16_t quality) {
    if (areas.empty() || areas.size() > kMaxImagesInBuffer) {
        Fail(ErrorCode::InvalidValue);
        return {};
    }
    // The other formats get the first area only; the rest are ignored.
    if (type != ImageFileType::Tiff && type != ImageFileType::Pdf)
        return GetSelectedAreaData(areas.front(), type, quality);

    // The pages are gathered in a temporary operator, which leaves this object's own images alone.
    // It takes over the settings except for the TIFF tags.
    CImageOperator pages;
    pages.m_convert32Bit = false;
    pages.m_settings = GetSettings();
    pages.m_settings.tiffTags = {};
    for (const ImageArea& area : areas) {
        GlobalBlock page = CopyArea(area);
        // CopyArea has failed on this object, whereas a failed AddImage leaves its error in the
        // temporary one, from which it must be fetched.
        if (!page) return {};
        if (!pages.AddImage({.data = std::move(page), .flags = kAreaPageFlags})) {
            TakeErrorOf(pages);
            return {};
        }
    }
    GlobalBlock file = pages.SaveImagesToMemory(kAllImages, type);
    TakeErrorOf(pages);
    return file;
}

GlobalBlock CImageOperator::GetScaledImageData(ImageNumbers images, const RECT& region) {
    constexpr uint32_t kDefaultCompression = 0;
    // The region counts only for a single image with closed right and bottom edges; otherwise the
    // images are saved whole. Unlike in CopyArea, a region without width is not by itself taken
    // for the whole image.
    if (images.size() != 1 || HasOpenEdge(region)) return SaveAsTIFFToMemory(images, kDefaultCompression);

    const SharedDib dib = ReadImage(images.front());
    GlobalBlock cut = dib ? CropImageRegion(*dib, region) : GlobalBlock();
    return cut ? ConvertDIBToTiff(std::move(cut), kDefaultCompression) : GlobalBlock();
}

GlobalBlock CImageOperator::GetPng(int32_t number, const DisplayRequest& request) {
    using enum DisplayRequest::Edit;
    const CCachedImagePtr image = GetImage(number);
    if (!image) return {};
    LogTrace("CImageOperator::GetPng CCachedImage=%p\r\n", static_cast<void*>(image.get()));

    // Edits are settled before the display copy is made, so that the copy shows their outcome.
    if (request.edit == Revert || request.edit == RevertOnly) image->RevertEdit();
    if (request.edit == Commit || request.edit == CommitOnly) image->CommitEdit();
    const SharedDib dib =
        request.edit <= Commit ? image->GetImageForDisplay(request.maxWidth, request.maxHeight) : nullptr;
    if (!dib) {
        LogDebug("Failed to get image for display");
        return {};
    }

    GlobalBlock encoded;
    if (request.encoding == ImageFileType::Rgba) {
        encoded = CImage::DibToRGBA(*dib);
        if (!encoded) Fail(ErrorCode::LowMemory);
    } else if (request.encoding == ImageFileType::Bmp) {
        encoded = SaveAsBMPFromDIB(*dib);
    } else {
        if (WantsJpeg(request, image->GetImageHeader())) encoded = EncodeDIBToJpeg(*dib, request.quality);
        // PNG serves both when JPEG is not wanted and when encoding to JPEG has failed.
        if (!encoded) encoded = EncodeDIBToPng(*dib);
    }
    LogTrace("CImageOperator::GetPng finished\r\n");
    return encoded;
}
