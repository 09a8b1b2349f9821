// CImage: brightness, contrast and the negative. An indexed image changes its palette wherever that is enough.
#include <cmath>

#include "imaging/bands.h"
#include "imaging/hsl.h"
#include "imaging/image.h"
#include "imaging/pixels.h"

namespace {

constexpr int kToneLimit = 1000;
constexpr double kPerMille = 0.001;
constexpr int kMidGray = 127;

// Above 0 the middle of the range is stretched over all of it; below 0 everything is drawn towards the middle.
uint8_t ApplyContrast(int level, int contrast) {
    if (contrast == 0) return static_cast<uint8_t>(level);
    if (contrast < 0) return ClampToByte((level - kMidGray) * ((contrast + kToneLimit) * kPerMille) + kMidGray);

    const double range = std::floor(255 - contrast * 128 * kPerMille);
    const double low = std::floor((255 - range) * 0.5);
    return ClampToByte((level - low) * (255 / range));
}

class ToneCurve {
public:
    ToneCurve(int brightness, int contrast) {
        if (brightness != 0) m_lightnessShift = std::floor(brightness * kPerMille * 100);
        for (int level = 0; level < 256; ++level) {
            m_levels[level] = ApplyContrast(level, contrast);
        }
    }

    RgbQuad operator()(RgbQuad color) const {
        color = {m_levels[color.blue], m_levels[color.green], m_levels[color.red]};
        if (!m_lightnessShift) return color;
        Hsl hsl = RGBtoHSL(color);
        hsl.lightness += *m_lightnessShift;
        return HSLtoRGB(hsl);
    }

private:
    std::array<uint8_t, 256> m_levels;
    std::optional<double> m_lightnessShift;  // in percent; even a shift of 0 rounds the colour
};

template <class Mapping>
void MapPalette(const MutableDibView& dib, const Mapping& mapping) {
    for (RgbQuad& entry : dib.Palette()) {
        const uint8_t reserved = entry.reserved;
        entry = mapping(entry);
        entry.reserved = reserved;
    }
}

RgbQuad Inverse(RgbQuad color) {
    return {ClampToByte(255 - color.blue), ClampToByte(255 - color.green), ClampToByte(255 - color.red)};
}

// Whether the complement of every index stands for the inverse of its grey.
bool HasSymmetricGrayRamp(const DibView& dib) {
    const auto palette = dib.Palette();
    if (!dib.HasGrayPalette() || palette.size() != size_t{1} << dib.BitCount()) return false;
    const auto complementary = [](RgbQuad a, RgbQuad b) { return a.blue + b.blue == 255; };
    return std::equal(palette.begin(), palette.end(), palette.rbegin(), complementary);
}

void InvertBits(uint8_t* bytes, size_t bitCount) {
    const size_t whole = bitCount / 8;
#pragma omp simd
    for (size_t i = 0; i < whole; ++i) {
        bytes[i] ^= 0xFF;
    }
    if (const size_t rest = bitCount % 8) bytes[whole] ^= static_cast<uint8_t>(0xFF00 >> rest);
}

}  // namespace

bool CImage::Brightness(double value) {
    if (std::isnan(value)) return Begin() && Fail(ImageError::BadArgument);
    return BrightnessContrast(SaturateToInt(std::floor(value)), 0);
}

bool CImage::Contrast(double value) {
    if (std::isnan(value)) return Begin() && Fail(ImageError::BadArgument);
    return BrightnessContrast(0, SaturateToInt(std::floor(value)));
}

bool CImage::BrightnessContrast(int brightness, int contrast) {
    const auto dib = BeginPixelWork() ? MakeWritable() : std::nullopt;
    if (!dib) return false;

    const ToneCurve curve(std::clamp(brightness, -kToneLimit, kToneLimit),
                          std::clamp(contrast, -kToneLimit, kToneLimit));
    if (dib->IsIndexed()) {
        MapPalette(*dib, curve);
        return true;
    }
    ForEachBand(dib->Height(), dib->Bits().size(), [&](int first, int end) {
        for (int y = first; y < end; ++y) {
            uint8_t* row = dib->Row(y);
            for (int x = 0, width = dib->Width(); x < width; ++x) {
                WriteBgr(row, x, curve(ReadBgr(row, x)));
            }
        }
    });
    return true;
}

bool CImage::Negative() {
    const auto dib = BeginPixelWork() ? MakeWritable() : std::nullopt;
    if (!dib) return false;

    if (!dib->IsIndexed()) {
        InvertBits(dib->Bits().data(), dib->Bits().size() * 8);
    } else if (HasSymmetricGrayRamp(*dib)) {
        for (int y = 0; y < dib->Height(); ++y) {
            InvertBits(dib->Row(y), static_cast<size_t>(dib->Width()) * dib->BitCount());
        }
    } else {
        MapPalette(*dib, Inverse);
    }
    return true;
}
