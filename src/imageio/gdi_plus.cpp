#include "imageio/gdi_plus.h"

#include "imageio/memory_stream.h"

#include <gdiplus.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <span>
#include <vector>

#include "foundation/log.h"
#include "imaging/color.h"
#include "imaging/dib.h"

namespace {

// The codes of these statuses begin one below the generic error.
ErrorCode StatusToErrorCode(Gdiplus::Status status) {
    constexpr int kLastKnownStatus = 20;
    if (status == Gdiplus::Ok) return ErrorCode::Success;
    const int offset = status <= kLastKnownStatus ? static_cast<int>(status) : 0;
    return static_cast<ErrorCode>(ToInt(ErrorCode::GdiPlusGenericError) - offset);
}

// GDI+ colours are laid out as a DIB's, with the alpha in the fourth byte.
Gdiplus::ARGB OnWhite(Gdiplus::ARGB color) {
    const auto pixel = std::bit_cast<RgbQuad>(color);
    RgbQuad flat = OverWhite(pixel, pixel.reserved);
    flat.reserved = 0xFF;
    return std::bit_cast<Gdiplus::ARGB>(flat);
}

// GDI+ gives a GIF's transparent entry an alpha of 0, but the BMP encoder keeps its colour, which would show. Such
// pixels lie on white paper instead, as those of every other format do.
Gdiplus::Status FlattenPalette(Gdiplus::Bitmap& bitmap) {
    if (!Gdiplus::IsIndexedPixelFormat(bitmap.GetPixelFormat())) return Gdiplus::Ok;
    const INT size = bitmap.GetPaletteSize();
    if (size <= 0) return Gdiplus::Ok;
    std::vector<Gdiplus::ARGB> storage(static_cast<size_t>(size) / sizeof(Gdiplus::ARGB) + 1);
    auto* const palette = reinterpret_cast<Gdiplus::ColorPalette*>(storage.data());
    if (const auto status = bitmap.GetPalette(palette, size); status != Gdiplus::Ok) return status;
    if ((palette->Flags & Gdiplus::PaletteFlagsHasAlpha) == 0) return Gdiplus::Ok;

    Gdiplus::ARGB* const entries = palette->Entries;
    for (Gdiplus::ARGB& entry : std::span(entries, palette->Count)) {
        entry = OnWhite(entry);
    }
    palette->Flags &= ~Gdiplus::PaletteFlagsHasAlpha;
    return bitmap.SetPalette(palette);
}

}  // namespace

GdiplusSession::GdiplusSession() {
    const Gdiplus::GdiplusStartupInput input;
    if (Gdiplus::GdiplusStartup(&m_token, &input, nullptr) != Gdiplus::Ok) m_token = 0;
}

GdiplusSession::~GdiplusSession() {
    if (m_token) Gdiplus::GdiplusShutdown(m_token);
}

std::optional<CLSID> GetEncoderClsid(std::wstring_view mimeType) {
    using Gdiplus::ImageCodecInfo;
    UINT count = 0;
    UINT size = 0;
    if (Gdiplus::GetImageEncodersSize(&count, &size) != Gdiplus::Ok) return std::nullopt;
    if (size < count * sizeof(ImageCodecInfo)) return std::nullopt;

    // The records' texts are stored behind them.
    std::vector<ImageCodecInfo> encoders(size / sizeof(ImageCodecInfo) + 1);
    if (Gdiplus::GetImageEncoders(count, size, encoders.data()) != Gdiplus::Ok) return std::nullopt;
    for (const ImageCodecInfo& encoder : std::span(encoders).first(count)) {
        if (encoder.MimeType == mimeType) return encoder.Clsid;
    }
    return std::nullopt;
}

GdiplusFrames::GdiplusFrames(ByteView file) {
    m_error = Open(file);
}

GdiplusFrames::~GdiplusFrames() = default;

ErrorCode GdiplusFrames::Open(ByteView file) {
    const auto stream = CMemoryStream::Create(CMemBuffer(file));
    m_bitmap.reset(Gdiplus::Bitmap::FromStream(stream.get()));
    if (!m_bitmap) return ErrorCode::LowMemory;
    if (const auto status = m_bitmap->GetLastStatus(); status != Gdiplus::Ok) return StatusToErrorCode(status);

    std::vector<GUID> dimensions(m_bitmap->GetFrameDimensionsCount());
    if (dimensions.empty()) return ErrorCode::ImageReadError;
    const auto status = m_bitmap->GetFrameDimensionsList(dimensions.data(), static_cast<UINT>(dimensions.size()));
    if (status != Gdiplus::Ok) return StatusToErrorCode(status);

    m_dimension = dimensions.front();
    m_count = m_bitmap->GetFrameCount(&m_dimension);
    return m_count > 0 ? ErrorCode::Success : ErrorCode::ImageReadError;
}

AddOnResult<GlobalBlock> GdiplusFrames::SaveFrameAsDIB(uint32_t frame) {
    const void* const bitmap = m_bitmap.get();
    LogDebug("CImageOperator::OpenImage begin in GDI+ bitmap-%p frame-%d\r\n", bitmap, frame);
    const auto selected = m_bitmap->SelectActiveFrame(&m_dimension, frame);
    LogDebug("CImageOperator::OpenImage end in GDI+ bitmap-%p frame-%d status=%d\r\n", bitmap, frame, selected);
    if (selected != Gdiplus::Ok) return {StatusToErrorCode(selected)};
    // Before GDI+ makes a bitmap of it that no DIB could hold. Its depth here is the least that the DIB can have.
    const int bitCount = static_cast<int>(Gdiplus::GetPixelFormatSize(m_bitmap->GetPixelFormat()));
    if (!IsDibSizeAllowed(m_bitmap->GetWidth(), m_bitmap->GetHeight(), std::max(bitCount, 1))) {
        return {ErrorCode::ImageTooLarge};
    }
    if (const auto flattened = FlattenPalette(*m_bitmap); flattened != Gdiplus::Ok) {
        return {StatusToErrorCode(flattened)};
    }

    const auto encoder = GetEncoderClsid(L"image/bmp");
    if (!encoder) return {ErrorCode::GdiPlusGenericError};
    const auto stream = CMemoryStream::Create();
    if (const auto saved = m_bitmap->Save(stream.get(), &*encoder, nullptr); saved != Gdiplus::Ok) {
        return {StatusToErrorCode(saved)};
    }

    // A BMP file without its file header is a packed DIB.
    GlobalBlock bmp = stream->Buffer().Detach();
    if (bmp.size() <= sizeof(BITMAPFILEHEADER)) return {ErrorCode::FileProtected};
    const size_t dibSize = bmp.size() - sizeof(BITMAPFILEHEADER);
    std::memmove(bmp.data(), bmp.data() + sizeof(BITMAPFILEHEADER), dibSize);
    bmp.Resize(dibSize);
    return {ErrorCode::Success, std::move(bmp)};
}
