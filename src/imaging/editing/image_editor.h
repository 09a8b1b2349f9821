// The page's editing commands: each runs one CImage operation on an image of the list, makes the result that image's
// pending edit and announces the change once. An editor serves one command, on one thread.
//
// An image is named as for CMultiImageTWAIN::GetImage. Rectangles are counted from the top of the picture. After a
// failure nothing is stored or announced, and GetErrorCode() says why: NoImage for a number that names no image, and
// None for some requests that are simply not supported.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "imaging/image.h"

class CMultiImageTWAIN;

struct CroppedDib {
    GlobalBlock dib;  // empty on failure
    ImageError error = ImageError::None;
};

class CImageEditor {
public:
    explicit CImageEditor(CMultiImageTWAIN& owner) : m_owner(owner) {}

    // Of the first failure.
    ImageError GetErrorCode() const { return m_error; }

    bool AddText(int32_t number, int x, int y, std::wstring_view text, const TextStyle& style);
    // A negative threshold stands for the image's mean grey.
    bool ConvertToBW(int32_t number, int threshold);
    bool ConvertToGrayScale(int32_t number);
    bool ChangeBitDepth(int32_t number, int bitCount, bool quantize);
    bool ChangeBrightness(int32_t number, double value);
    bool ChangeContrast(int32_t number, double value);
    bool Invert(int32_t number);

    bool Crop(int32_t number, const RECT& rect);
    bool Erase(int32_t number, const RECT& rect, COLORREF fill);
    bool SetImageWidth(int32_t number, int width, int height, COLORREF fill);

    // `method` is the page's number for a way of interpolating.
    bool ChangeImageSize(int32_t number, int width, int height, uint32_t method);
    bool SetDPI(int32_t number, int xDpi, int yDpi, bool resample, uint32_t method);
    bool Rotate(int32_t number, float angle, uint32_t method, COLORREF background, bool keepSize);

    bool RotateLeft(int32_t number);
    bool RotateRight(int32_t number);
    bool Flip(int32_t number);
    bool Mirror(int32_t number);

    // The pixel bytes that the image would have at that size (-1, -1: its own); -1 on failure.
    int64_t GetImageSize(int32_t number, int width, int height);

    // A rectangle of any DIB, as a new one.
    static CroppedDib CropDib(ByteView dib, const RECT& rect);

private:
    // Only a matter of cost: work in place needs a copy of the image to edit, and a rebuild does not.
    enum class Work { InPlace, Rebuilds };

    bool Edit(int32_t number, Work work, const std::function<bool(CImage&)>& operation);
    bool Fail(ImageError error);

    CMultiImageTWAIN& m_owner;
    ImageError m_error = ImageError::None;
};
