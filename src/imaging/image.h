// CImage: one packed DIB and the operations on it. It is short-lived and used by one thread at a time: wrap a block,
// run an operation or a few, take the result out with Detach().
//
// - A position is a column and a *stored* row: row 0 is the bottom of the picture. Rectangles end before their right
//   and bottom, in either order, and are clipped; right = -1 means all columns and bottom = -1 all rows.
// - An operation that fails returns false or empty, leaves the image as it was, and says why in GetErrorCode(), which
//   for a few unsupported requests is None. Without an image every operation fails with NoImage, or with the reason
//   why the given block was refused.
// - Operations work on 1, 4, 8 and 24 bits. 32 bits are flattened onto white on the way in. Of 16 bits one can ask size
//   and resolution, take a copy, raise the depth to 24 and average down; the rest answers InvalidDib.
#pragma once

#include <atomic>
#include <functional>
#include <optional>
#include <span>
#include <string_view>

#include "imaging/dib.h"

class PixelWriter;

inline constexpr RECT kWholeImage{0, 0, -1, -1};

// From a rectangle counted from the top of a picture of that height, as pages give it, to stored rows. An edge below
// the picture stops at row 0.
RECT ToStoredRows(const RECT& pageRect, int height);

// Pages send these three as plain numbers: a value without a name acts as Bilinear (or Background).
enum class ResampleMode : uint32_t { Nearest = 1, BSpline = 2, Bilinear = 3, AreaAverage = 5 };
enum class Interpolation : uint32_t { Nearest = 1, Bilinear = 2, CubicA = 3, CubicB = 4 };
enum class EdgeMethod : uint32_t { Background = 2, Wrap = 4, Clamp = 5, Mirror = 6 };

// How colours between and outside the pixels are found.
struct Sampling {
    Interpolation interpolation = Interpolation::Bilinear;
    EdgeMethod edge = EdgeMethod::Background;
    RgbQuad background = kWhite;
};

struct FilterKernel {
    std::span<const int> weights;  // size x size, row by row
    int size = 0;
    int divisor = 1;  // 0 counts as 1
    int bias = 0;
};
inline constexpr int kSmoothingWeights[] = {1, 2, 1, 2, 4, 2, 1, 2, 1};
inline constexpr FilterKernel kSmoothingKernel{kSmoothingWeights, 3, 16, 0};

struct TextStyle {
    COLORREF textColor = 0;  // with an empty text: right edge * 65536 + bottom edge of the box
    COLORREF boxColor = 0;
    float corner = 0;   // the box's corner radius in percent of a line's height, 0 to 0.5, else 0.1
    float opacity = 0;  // of the box, 0 (none) to 1, else 0
    LOGFONTW font{};
};

class CImage {
public:
    // Ways of wrapping a block that stays the caller's and must outlive its use here.
    struct ReadOnly {  // never written: what would work in place works on a copy
        ByteView block;
    };
    struct InPlace {  // written by the operations marked "in place"; the others let go of it untouched
        MutableByteView block;
    };

    CImage() = default;
    explicit CImage(GlobalBlock dib);
    explicit CImage(ReadOnly dib);
    explicit CImage(InPlace dib);
    virtual ~CImage() = default;
    CImage(const CImage&) = delete;
    CImage& operator=(const CImage&) = delete;

    // Each replaces the image. A refused block leaves the object empty (NoImage, InvalidDib or OutOfMemory).
    bool Attach(GlobalBlock dib);
    bool Attach(ReadOnly dib);
    bool Attach(InPlace dib);
    // A black image; the depth is rounded up to 1, 4, 8 or 24.
    bool Create(const DibFormat& format);
    // The bitmap must not be selected into a device context.
    bool CreateFromHBITMAP(HBITMAP bitmap);
    // A copy of a clipboard DIB: 16 and 32 bits become 24 (alpha is ignored), the resolution whole dots per inch.
    bool CreateFromHandle(ByteView clipboardDib);

    // Hands the image out and leaves the object empty. A block that is still the caller's is copied: ask IsBorrowed().
    GlobalBlock Detach();
    GlobalBlock CopyDib();

    bool IsValid() const { return m_dib.Width() > 0; }
    bool IsBorrowed() const { return IsValid() && !m_block; }
    ImageError GetErrorCode() const { return m_error; }

    // Good until the next operation. Without an image it is 0 x 0.
    const DibView& Dib() const { return m_dib; }
    int GetWidth() const { return m_dib.Width(); }
    int GetHeight() const { return m_dib.Height(); }
    int GetBitCount() const { return m_dib.BitCount(); }
    int GetXDpi() const { return IsValid() ? m_dib.XDpi() : 0; }
    int GetYDpi() const { return IsValid() ? m_dib.YDpi() : 0; }
    bool IsGrayScale() const { return m_dib.HasGrayPalette(); }
    // The pixel bytes of an image of this depth and that size (-1, -1: its own); -1 on failure.
    int64_t GetBitsSize(int width = -1, int height = -1);

    // From any thread: the running (or next) long operation stops with Cancelled.
    void Cancel() { m_cancel = true; }

    // Colour depth. Lowering maps to a fixed table, or with `quantize` diffuses onto one made from the image.
    bool ChangeBitDepth(int bitCount, bool quantize = false);
    bool IncreaseBpp(int bitCount);
    bool DecreaseBpp(int bitCount, bool diffuse, std::span<const RgbQuad> palette = {});

    // Tones, in place; the values run from -1000 to 1000.
    bool Brightness(double value);
    bool Contrast(double value);
    bool BrightnessContrast(int brightness, int contrast);
    bool Negative();

    // To 8 bits of grey (in place for 8 bits with a full table).
    bool GrayScale();
    // The mean level of an 8-bit grey image, at most 254.
    std::optional<uint32_t> GetAutoThreshold();
    // Leaves the rectangle alone, in 1 bit: white where the grey level is above the threshold.
    bool Threshold(const RECT& rect, uint32_t threshold);
    bool Filter(const FilterKernel& kernel);

    // The running deviation of the pixels, each taken as one 24-bit number; 0 on failure.
    double GetNoiseLevel(const RECT& rect);
    // For an averaged copy of a black-and-white image: the deviation of the black and white within the blocks that its
    // pixels stand for, in the same unit. A block counts only where it and the blocks around it hold at least the
    // share `denseInk` of ink, as an even texture does and a stroke or a speck does not. 0 on failure.
    double GetHiddenInkLevel(const RECT& rect, double denseInk);
    // The smallest and largest (inclusive) column and row of the pixels that differ from the background, if any do.
    std::optional<RECT> GetBoundingRect(RgbQuad background);
    // The rectangle of the dark content, if there is any, as Crop takes it. The image is not changed.
    std::optional<RECT> GetContentRect(uint32_t threshold);

    // Fails with EmptyRect when nothing of the rectangle lies in the image.
    bool CheckRect(const RECT& rect);
    bool Crop(const RECT& rect);
    GlobalBlock CopyRect(const RECT& rect);
    bool Erase(const RECT& rect, RgbQuad fill);

    // In place, at a position counted from the top of the picture. An empty text draws the box alone.
    bool DrawText(int x, int y, std::wstring_view text, const TextStyle& style);

    bool Resample(int width, int height, ResampleMode mode);
    bool ResampleInterpolated(int width, int height, const Sampling& sampling);
    // With `resample` the physical size stays; without, only the resolution changes, in place.
    bool SetDPI(int xDpi, int yDpi, bool resample, Interpolation interpolation);
    // Cuts or pads at the right and at the bottom of the picture; -1 keeps a side.
    bool ResizeCanvas(int width, int height, RgbQuad fill);

    // Positive angles turn clockwise. Quarter turns are exact and keep the X and Y resolution as they are.
    bool Rotate(float angle, const Sampling& sampling, bool keepSize);
    bool RotateMultipleOf90(double angle);
    bool RotateRight();
    bool RotateLeft();
    bool Rotate180();
    bool Mirror();
    bool Flip();

    // Any valid DIB as top-down rows of red, green, blue and alpha; empty on failure.
    static GlobalBlock DibToRGBA(ByteView dib);

protected:
    // Called on the operation's own thread, first with 0, as a long operation advances.
    virtual void OnProgress(int /*percent*/) {}

private:
    // Columns left to right - 1 of the stored rows first to end - 1: inside the image and not empty.
    struct Area {
        int left;
        int first;
        int right;
        int end;

        int Width() const { return right - left; }
        int Height() const { return end - first; }
    };
    struct Reflection {
        bool leftToRight = false;
        bool topToBottom = false;
    };
    using RowPainter = std::function<void(const MutableDibView& target, int first, int end)>;
    using ColorPainter = std::function<void(const PixelWriter& target, int y)>;

    bool Fail(ImageError error);
    bool Refuse(ImageError error);
    void Clear();
    bool Begin();
    bool BeginPixelWork();
    std::optional<Area> Clip(const RECT& rect, ImageError whenEmpty = ImageError::BadArgument);
    std::optional<MutableDibView> MakeWritable();

    NewDib NewLike(int width, int height, int bitCount);
    bool Paint(const NewDib& target, const RowPainter& painter);
    bool Transfer(NewDib result);
    bool Replace(NewDib target, const RowPainter& painter);
    bool Recolor(NewDib target, const ColorPainter& painter);

    NewDib CropTo(const RECT& rect);
    bool Reflect(Reflection reflection);

    GlobalBlock m_block;         // empty while the DIB is borrowed
    MutableByteView m_writable;  // empty while the DIB is read-only
    DibView m_dib;
    ImageError m_error = ImageError::None;
    ImageError m_whyEmpty = ImageError::NoImage;
    std::atomic<bool> m_cancel = false;
};
