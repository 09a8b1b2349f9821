/*
 * Carries out the editing commands by passing each one, as a callable on a CImage, to one shared
 * routine. Edit finds the record, makes room in memory, attaches the pixels either as a working
 * copy or as a read-only source, runs the callable, stores the result and only then announces the
 * change. The commands themselves just translate the page's arguments: rows counted from the top,
 * COLORREF values and method numbers. GetImageSize and CropDib go round Edit because they store
 * nothing.
 */
#include "imaging/editing/image_editor.h"

#include "imagestore/image_list.h"

namespace {

// Pages that ask for the first cubic kernel get the second.
Interpolation InterpolationOf(uint32_t method) {
    const auto interpolation = static_cast<Interpolation>(method);
    return interpolation == Interpolation::CubicA ? Interpolation::CubicB : interpolation;
}

// Two colours leave no room for tones.
void MakeRoomForTones(CImage& image) {
    // GrayScale rebuilds such an image at 8 bits, so the CImage then owns a new block and no
    // longer works on Edit's copy; Edit finds that out through IsBorrowed.
    if (image.GetBitCount() == 1) image.GrayScale();
}

// At its worst an edit holds the original, a working copy and the result.
uint64_t MemoryNeededToEdit(const CCachedImage& record) {
    const uint64_t bits = record.GetBitsSize();
    const uint64_t inMemory = record.GetMemorySize();
    // Nothing is loaded yet, so all three have to fit: 10 MB of pixels ask for 30 MB.
    if (inMemory == 0) return 3 * bits;
    // Below twice the pixel size there is room for one DIB only. With 10 MB of pixels and 10 MB in
    // memory the answer is 10 + 10 = 20 MB; from 20 MB in memory upwards it is 0, and Edit then
    // asks for nothing.
    const bool holdsOneDib = inMemory < 2 * bits;
    return holdsOneDib ? inMemory + bits : 0;
}

}  // namespace

bool CImageEditor::AddText(int32_t number, int x, int y, std::wstring_view text, const TextStyle& style) {
    return Edit(number, Work::InPlace, [&](CImage& image) { return image.DrawText(x, y, text, style); });
}

bool CImageEditor::ConvertToBW(int32_t number, int threshold) {
    // With -1 a 24-bit image first becomes 8-bit grey, the one depth that GetAutoThreshold
    // accepts; if the mean is 130, levels above 130 become index 1. With 200 the same image goes
    // straight to Threshold.
    return Edit(number, Work::Rebuilds, [&](CImage& image) {
        // Thresholding takes the grey of each pixel by itself, but would leave a 1-bit image and its palette alone.
        const bool needsGray = threshold < 0 || image.GetBitCount() == 1;
        if (needsGray && !image.GrayScale()) return false;
        const auto level = threshold < 0 ? image.GetAutoThreshold() : static_cast<uint32_t>(threshold);
        return level && image.Threshold(kWholeImage, *level);
    });
}

bool CImageEditor::ConvertToGrayScale(int32_t number) {
    return Edit(number, Work::Rebuilds, &CImage::GrayScale);
}

bool CImageEditor::ChangeBitDepth(int32_t number, int bitCount, bool quantize) {
    return Edit(number, Work::Rebuilds, [&](CImage& image) { return image.ChangeBitDepth(bitCount, quantize); });
}

bool CImageEditor::ChangeBrightness(int32_t number, double value) {
    return Edit(number, Work::InPlace, [&](CImage& image) {
        MakeRoomForTones(image);
        return image.Brightness(value);
    });
}

bool CImageEditor::ChangeContrast(int32_t number, double value) {
    return Edit(number, Work::InPlace, [&](CImage& image) {
        MakeRoomForTones(image);
        return image.Contrast(value);
    });
}

bool CImageEditor::Invert(int32_t number) {
    return Edit(number, Work::InPlace, &CImage::Negative);
}

bool CImageEditor::Crop(int32_t number, const RECT& rect) {
    // The flip needs the height of the attached image, so it has to happen inside the callable: in
    // 100 rows, page rows 10 to 30 are stored rows 70 to 90.
    return Edit(number, Work::Rebuilds,
                [&](CImage& image) { return image.Crop(ToStoredRows(rect, image.GetHeight())); });
}

bool CImageEditor::Erase(int32_t number, const RECT& rect, COLORREF fill) {
    return Edit(number, Work::Rebuilds, [&](CImage& image) {
        return image.Erase(ToStoredRows(rect, image.GetHeight()), RgbQuad::FromColorRef(fill));
    });
}

bool CImageEditor::SetImageWidth(int32_t number, int width, int height, COLORREF fill) {
    return Edit(number, Work::Rebuilds,
                [&](CImage& image) { return image.ResizeCanvas(width, height, RgbQuad::FromColorRef(fill)); });
}

bool CImageEditor::ChangeImageSize(int32_t number, int width, int height, uint32_t method) {
    // The number is read as a ResampleMode here, so the swap of cubic kernels in InterpolationOf,
    // which SetDPI and Rotate go through, does not apply.
    return Edit(number, Work::Rebuilds,
                [&](CImage& image) { return image.Resample(width, height, static_cast<ResampleMode>(method)); });
}

bool CImageEditor::SetDPI(int32_t number, int xDpi, int yDpi, bool resample, uint32_t method) {
    return Edit(number, resample ? Work::Rebuilds : Work::InPlace,
                [&](CImage& image) { return image.SetDPI(xDpi, yDpi, resample, InterpolationOf(method)); });
}

bool CImageEditor::Rotate(int32_t number, float angle, uint32_t method, COLORREF background, bool keepSize) {
    const Sampling sampling{InterpolationOf(method), EdgeMethod::Background, RgbQuad::FromColorRef(background)};
    // Capturing by reference is enough, as Edit runs the callable before it returns.
    return Edit(number, Work::Rebuilds, [&](CImage& image) { return image.Rotate(angle, sampling, keepSize); });
}

bool CImageEditor::RotateLeft(int32_t number) {
    return Edit(number, Work::Rebuilds, &CImage::RotateLeft);
}

bool CImageEditor::RotateRight(int32_t number) {
    return Edit(number, Work::Rebuilds, &CImage::RotateRight);
}

bool CImageEditor::Flip(int32_t number) {
    return Edit(number, Work::Rebuilds, &CImage::Flip);
}

bool CImageEditor::Mirror(int32_t number) {
    return Edit(number, Work::Rebuilds, &CImage::Mirror);
}

int64_t CImageEditor::GetImageSize(int32_t number, int width, int height) {
    const CCachedImageforRead reader(m_owner.GetImage(number));
    // Without a record the CImage gets an empty view, so the size comes out as -1 and the error as
    // NoImage. Otherwise it may borrow the reader's bytes, so the reader has to outlive it.
    CImage image(CImage::ReadOnly{reader ? reader.GetImage().bytes() : ByteView()});
    const int64_t size = image.GetBitsSize(width, height);
    // Assigned directly and not through Fail, so a success also puts an earlier error back to
    // None.
    m_error = image.GetErrorCode();
    return size;
}

CroppedDib CImageEditor::CropDib(ByteView dib, const RECT& rect) {
    CImage image(CImage::ReadOnly{dib});
    GlobalBlock cropped = image.CopyRect(ToStoredRows(rect, image.GetHeight()));
    return {std::move(cropped), image.GetErrorCode()};
}

bool CImageEditor::Edit(int32_t number, Work work, const std::function<bool(CImage&)>& operation) {
    const CCachedImagePtr record = m_owner.GetImage(number);
    if (!record) return Fail(ImageError::NoImage);
    {
        // The enclosing braces end this object before OnImageChanged is called.
        CCachedImageforEdit edit(record);
        // Before the image is locked, as collecting locks other images.
        if (const uint64_t need = MemoryNeededToEdit(*record)) m_owner.CollectMemoryIfNeeded(need);

        CImage image;
        // Only one of the two is fetched, depending on the kind of work. If it comes back null,
        // the operation meets an empty CImage.
        const SharedDib source = work == Work::Rebuilds ? edit.GetSource() : nullptr;
        GlobalBlock* const workingCopy = work == Work::InPlace ? edit.GetImage() : nullptr;
        if (source) image.Attach(CImage::ReadOnly{*source});
        if (workingCopy) image.Attach(CImage::InPlace{*workingCopy});
        if (!operation(image)) return Fail(image.GetErrorCode());

        // Work meant to be in place can still end in a new DIB. Brightness on a 24-bit image
        // leaves the working copy borrowed, and that copy is the result; on a 1-bit image it
        // leaves a new 8-bit block, which must be detached and handed over.
        const bool editedInPlace = workingCopy && image.IsBorrowed();
        const bool stored = editedInPlace ? edit.UpdateEditedImage() : edit.UpdateEditedImage(image.Detach());
        // Detach leaves the reason for a failed copy in the image, so the code is read after it.
        if (!stored) return Fail(image.GetErrorCode());
    }
    m_owner.OnImageChanged(number);
    return true;
}

bool CImageEditor::Fail(ImageError error) {
    // A later failure does not hide the first one, but an error of None leaves the field open for
    // the next.
    if (m_error == ImageError::None) m_error = error;
    return false;
}
