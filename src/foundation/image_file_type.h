// The file types of images and documents, and their recognition by their first bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "foundation/bytes.h"

// The numbers are part of the protocol.
enum class ImageFileType : int32_t {
    Undetected = -1,  // nobody has looked yet, or GetImageTypeFromBytes found nothing
    Bmp = 0,
    Jpeg = 1,
    Tiff = 2,
    Png = 3,
    Pdf = 4,
    Unknown = 5,
    Gif = 6,
    Jpeg2000 = 14,
    Rgba = 15,  // raw pixels, not a file
    Text = 18,
    ByExtension = 65535,
};

// So many bytes of a file's head are enough to recognise it.
inline constexpr size_t kFileSignatureSpan = 1024;

ImageFileType GetImageTypeFromBytes(ByteView data);

enum class PdfMimeType { Pdf, OctetStream };

// Knows JPEG, PNG, PDF, BMP and TIFF (BigTIFF too). The text is static.
std::optional<std::string_view> GetMimeTypeFromData(ByteView data, PdfMimeType pdf = PdfMimeType::Pdf);
