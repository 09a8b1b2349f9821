// GDI+, for the one format that the codec module does not read (GIF) and for encoding window captures.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "addons/addon_result.h"
#include "foundation/global_block.h"
#include "foundation/win32.h"

namespace Gdiplus {
class Bitmap;
}

// Keeps GDI+ running; every GDI+ object must go before it does. Sessions may overlap, on any threads. When GDI+ does
// not start, its calls fail.
class GdiplusSession {
public:
    GdiplusSession();
    GdiplusSession(const GdiplusSession&) = delete;
    GdiplusSession& operator=(const GdiplusSession&) = delete;
    ~GdiplusSession();

private:
    ULONG_PTR m_token = 0;
};

// The encoder of a MIME type such as L"image/png". Needs a session.
std::optional<CLSID> GetEncoderClsid(std::wstring_view mimeType);

// The frames of an image file in memory, which must outlive this object.
class GdiplusFrames {
public:
    explicit GdiplusFrames(ByteView file);
    ~GdiplusFrames();

    // 0 when the file cannot be opened; Error() then says why.
    uint32_t GetFrameCount() const { return m_count; }
    ErrorCode Error() const { return m_error; }

    AddOnResult<GlobalBlock> SaveFrameAsDIB(uint32_t frame);

private:
    ErrorCode Open(ByteView file);

    GdiplusSession m_session;
    std::unique_ptr<Gdiplus::Bitmap> m_bitmap;
    GUID m_dimension{};  // pages for most formats, time for GIF
    uint32_t m_count = 0;
    ErrorCode m_error = ErrorCode::Success;
};
