// Changing the pixels of an image of the list, through the editor or the image-processing module.
#include "client/browser_add_on_base.h"
#include "foundation/log.h"
#include "foundation/text_encoding.h"
#include "imaging/editing/image_editor.h"

bool CBrowserAddOnBase::Edit(const std::function<bool(CImageEditor&)>& operation) {
    ClearError();
    CImageEditor editor(*this);
    return operation(editor) ? Succeed() : Fail(MatchImageEditorErrorCode(editor.GetErrorCode()));
}

// The pixels as they are now, with a pending edit left pending. Null, with the reason recorded, for no image.
SharedDib CBrowserAddOnBase::PeekImage(const CCachedImagePtr& image) {
    if (!image) return nullptr;
    SharedDib dib = image->GetImageForRead(PendingEdit::Keep);
    if (!dib && GetErrorCode() == ErrorCode::Success) Fail(ErrorCode::LowMemory);
    return dib;
}

// While a slow step works on an image, another command may move it: its old index would then name a different page.
int32_t CBrowserAddOnBase::CurrentNumberOf(const CCachedImage& image) {
    return IsImageIdMode() ? image.Id() : IndexOfImageId(image.Id());
}

// ---- Text ----

bool CBrowserAddOnBase::CreateTextFont(LOGFONTW font, std::string_view faceName) {
    std::ranges::fill(font.lfFaceName, L'\0');
    Utf8ToWString(faceName).copy(font.lfFaceName, LF_FACESIZE - 1);
    if (!UniqueGdiObject<HFONT>(::CreateFontIndirectW(&font))) return FailWithSystemError();

    ClearError();
    const std::lock_guard lock(m_lock);
    m_textFont = font;
    return true;
}

bool CBrowserAddOnBase::AddText(int32_t number, int x, int y, std::string_view text, TextStyle style) {
    {
        const std::lock_guard lock(m_lock);
        style.font = m_textFont;
    }
    return Edit([&](CImageEditor& editor) { return editor.AddText(number, x, y, Utf8ToWString(text), style); });
}

// ---- Colours ----

bool CBrowserAddOnBase::ConvertToBW(int32_t number, int threshold) {
    return Edit([&](CImageEditor& editor) { return editor.ConvertToBW(number, threshold); });
}

bool CBrowserAddOnBase::ConvertToGrayScale(int32_t number) {
    return Edit([&](CImageEditor& editor) { return editor.ConvertToGrayScale(number); });
}

bool CBrowserAddOnBase::ChangeBitDepth(int32_t number, int bitCount, bool quantize) {
    if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 24) return Fail(ErrorCode::InvalidValue);
    return Edit([&](CImageEditor& editor) { return editor.ChangeBitDepth(number, bitCount, quantize); });
}

bool CBrowserAddOnBase::ChangeBrightness(int32_t number, double value) {
    return Edit([&](CImageEditor& editor) { return editor.ChangeBrightness(number, value); });
}

bool CBrowserAddOnBase::ChangeContrast(int32_t number, double value) {
    return Edit([&](CImageEditor& editor) { return editor.ChangeContrast(number, value); });
}

bool CBrowserAddOnBase::Invert(int32_t number) {
    return Edit([&](CImageEditor& editor) { return editor.Invert(number); });
}

// ---- Geometry ----

bool CBrowserAddOnBase::Crop(int32_t number, const RECT& rect) {
    return Edit([&](CImageEditor& editor) { return editor.Crop(number, rect); });
}

bool CBrowserAddOnBase::Erase(int32_t number, const RECT& rect) {
    return Edit([&](CImageEditor& editor) { return editor.Erase(number, rect, m_backgroundFillColor); });
}

bool CBrowserAddOnBase::ChangeImageSize(int32_t number, int width, int height, uint32_t method) {
    return Edit([&](CImageEditor& editor) { return editor.ChangeImageSize(number, width, height, method); });
}

bool CBrowserAddOnBase::SetDPI(int32_t number, int xDpi, int yDpi, bool resample, uint32_t method) {
    return Edit([&](CImageEditor& editor) { return editor.SetDPI(number, xDpi, yDpi, resample, method); });
}

bool CBrowserAddOnBase::SetImageWidthAndHeight(int32_t number, int width, int height) {
    return Edit(
        [&](CImageEditor& editor) { return editor.SetImageWidth(number, width, height, m_backgroundFillColor); });
}

bool CBrowserAddOnBase::Rotate(int32_t number, float angle, bool keepSize, uint32_t method) {
    return Edit(
        [&](CImageEditor& editor) { return editor.Rotate(number, angle, method, m_backgroundFillColor, keepSize); });
}

bool CBrowserAddOnBase::RotateLeft(int32_t number) {
    return Edit([&](CImageEditor& editor) { return editor.RotateLeft(number); });
}

bool CBrowserAddOnBase::RotateRight(int32_t number) {
    return Edit([&](CImageEditor& editor) { return editor.RotateRight(number); });
}

bool CBrowserAddOnBase::Flip(int32_t number) {
    return Edit([&](CImageEditor& editor) { return editor.Flip(number); });
}

bool CBrowserAddOnBase::Mirror(int32_t number) {
    return Edit([&](CImageEditor& editor) { return editor.Mirror(number); });
}

int64_t CBrowserAddOnBase::GetImageSize(int32_t number, int width, int height) {
    int64_t size = -1;
    Edit([&](CImageEditor& editor) {
        size = editor.GetImageSize(number, width, height);
        return size >= 0;
    });
    return size;
}

// ---- The image-processing module ----

bool CBrowserAddOnBase::ConvertToBWWithModule(int32_t number, const std::string& mode) {
    return ReplaceThroughModule(number, /*bitCount=*/1, [&](CImageProcessAddOn& module, const GlobalBlock& dib) {
        return module.ConvertToBW(dib, mode);
    });
}

bool CBrowserAddOnBase::Perspective(int32_t number, const Quadrilateral& corners) {
    return ReplaceThroughModule(
        number, /*bitCount=*/std::nullopt,
        [&](CImageProcessAddOn& module, const GlobalBlock& dib) { return module.Perspective(dib, corners); });
}

bool CBrowserAddOnBase::ReplaceThroughModule(
    int32_t number, std::optional<int> bitCount,
    const std::function<AddOnResult<GlobalBlock>(CImageProcessAddOn&, const GlobalBlock&)>& run) {
    const CCachedImagePtr image = GetImage(number);
    const SharedDib source = PeekImage(image);
    if (!source) return false;

    CImageProcessAddOn module;
    AddOnResult<GlobalBlock> processed = run(module, *source);
    if (!processed) {
        SetErrorString(module.GetErrorString());
        return Fail(processed.code == kImageProcessFailed ? ErrorCode::GeneralFailure : processed.code);
    }

    // The module's result stands on its head.
    CImage result(std::move(processed.value));
    if ((bitCount && !result.ChangeBitDepth(*bitCount)) || !result.Flip()) {
        return Fail(MatchImageEditorErrorCode(result.GetErrorCode()));
    }
    return ReplaceImage(CurrentNumberOf(*image), result.Detach());
}

// ---- New images ----

// A page that cannot be cropped is kept whole.
bool CBrowserAddOnBase::PreprocessNewImage(GlobalBlock& dib, uint32_t /*flags*/) {
    if (IsWorkerProcess() || m_dwAutoCropMethod != ToInt(AutoCropMethod::ToContent)) return true;
    CImage image(CImage::ReadOnly{dib});
    const auto content = image.GetContentRect(m_blankImageThreshold);
    if (GlobalBlock cropped = content ? image.CopyRect(*content) : GlobalBlock()) dib = std::move(cropped);
    return true;
}
