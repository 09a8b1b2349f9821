/*
 * Decodes a PNG held in memory into a DIB, and encodes a DIB as PNG bytes. libpng reads and writes
 * through callbacks on a shrinking view or a growing vector, and its errors unwind as exceptions
 * while a ScopeExit frees its structures. Decoding first asks the library for rows in DIB layout,
 * then sizes the DIB from the transformed header and has the rows written straight into it.
 */
#include <png.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "foundation/scope_exit.h"
#include "raster/coders.h"

namespace {

// On scanner noise the higher levels take several times as long and gain a few percent.
constexpr int kDefaultLevel = 3;
constexpr int kHighestLevel = 9;
constexpr double kMetersPerInch = 0.0254;

// Passes through the library as its longjmp would.
[[noreturn]] void ThrowPngError(png_structp, const char* text) {
    throw RasterError(text);
}

void IgnoreWarning(png_structp, const char*) {}

// The view behind the io pointer loses its front with each read, so it doubles as the read
// position. A request for more than is left throws before anything is copied.
void ReadBytes(png_structp png, uint8_t* out, size_t size) {
    ByteView& rest = *static_cast<ByteView*>(png_get_io_ptr(png));
    if (size > rest.size()) throw RasterError("the PNG file is truncated");
    std::memcpy(out, rest.data(), size);
    rest = rest.subspan(size);
}

void AppendBytes(png_structp png, uint8_t* bytes, size_t size) {
    ByteVector& file = *static_cast<ByteVector*>(png_get_io_ptr(png));
    file.insert(file.end(), bytes, bytes + size);
}

// Texts and profiles are of no use here, and may inflate a thousandfold.
void SkipAllButResolution(png_structp png) {
    // The blanket rule spares PLTE and tRNS, so palettes and transparency still arrive. The
    // exception for pHYs has to come second, or the blanket rule would cover it too.
    constexpr int kAllAncillaryChunks = -1;
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, kAllAncillaryChunks);
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_AS_DEFAULT, AsBytes("pHYs").data(), 1);
}

// Makes the library deliver rows as a DIB holds them.
void RequestDibRows(png_structp png, png_infop info) {
    const int colorType = png_get_color_type(png, info);
    const bool twoBits = png_get_bit_depth(png, info) == 2;
    // Palettes are tested first, so that a tRNS does not expand them to RGB; ReadPalette blends
    // each entry with white instead. Indexes of 2 bits, a depth that DIBs lack, are spread to one
    // a byte.
    if (colorType == PNG_COLOR_TYPE_PALETTE) {
        if (twoBits) png_set_packing(png);
    } else if ((colorType & PNG_COLOR_MASK_ALPHA) || png_get_valid(png, info, PNG_INFO_tRNS)) {
        const png_color_16 white{0, 255, 255, 255, 255};
        png_set_expand(png);
        png_set_background(png, &white, PNG_BACKGROUND_GAMMA_SCREEN, 0, 1);
    } else if (twoBits) {
        // This scales the values too: of the levels 0 to 3, level 1 becomes 85, as the grey ramp
        // of an 8-bit DIB expects.
        png_set_expand_gray_1_2_4_to_8(png);
    }
    png_set_scale_16(png);
    png_set_bgr(png);
    png_set_interlace_handling(png);
    // From here on the getters report the transformed layout, from which DecodePng takes the
    // depth: 16-bit RGBA becomes 8 bits times 3 channels, so 24.
    png_read_update_info(png, info);
}

void ReadPalette(png_structp png, png_infop info, std::span<RgbQuad> palette) {
    // The getters leave these as they are when a chunk is absent. Entries past the end of the
    // file's palette become black, and those without an alpha count as opaque.
    png_color* colors = nullptr;
    uint8_t* alphas = nullptr;
    int colorCount = 0;
    int alphaCount = 0;
    png_get_PLTE(png, info, &colors, &colorCount);
    png_get_tRNS(png, info, &alphas, &alphaCount, nullptr);
    for (int index = 0; index < std::ssize(palette); ++index) {
        const png_color color = index < colorCount ? colors[index] : png_color{};
        palette[index] =
            OverWhite(RgbQuad{color.blue, color.green, color.red}, index < alphaCount ? alphas[index] : 255);
    }
}

// With every entry that the depth allows, so that no index is out of range.
void WritePalette(png_structp png, png_infop info, const DibView& image) {
    std::array<png_color, kMaxPaletteSize> colors;
    std::ranges::transform(image.FullPalette(), colors.begin(), [](RgbQuad color) {
        return png_color{color.red, color.green, color.blue};
    });
    png_set_PLTE(png, info, colors.data(), 1 << image.BitCount());
}

// Black and white counts as grey even with white first, because EncodePng then has the library
// invert the rows.
int ColorTypeOf(const DibView& image) {
    if (!image.IsIndexed()) return PNG_COLOR_TYPE_RGB;
    return HasGrayRamp(image) || IsBlackAndWhite(image) ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_PALETTE;
}

}  // namespace

NewDib DecodePng(ByteView file) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, ThrowPngError, IgnoreWarning);
    png_infop info = png_create_info_struct(png);
    const ScopeExit destroy([&] { png_destroy_read_struct(&png, &info, nullptr); });
    // A failed png_create_read_struct ends here as well, since png_create_info_struct returns null
    // when given null.
    if (!info) throw std::bad_alloc();

    png_set_read_fn(png, &file, ReadBytes);
    SkipAllButResolution(png);
    png_read_info(png, info);
    RequestDibRows(png, info);

    // Without a pHYs in metres the getters return 0, which AllocateRaster replaces by its default.
    // 11811 pixels per metre give about 300 dpi.
    const RasterResolution resolution{png_get_x_pixels_per_meter(png, info) * kMetersPerInch,
                                      png_get_y_pixels_per_meter(png, info) * kMetersPerInch};
    NewDib image = AllocateRaster(png_get_image_width(png, info), png_get_image_height(png, info),
                                  png_get_bit_depth(png, info) * png_get_channels(png, info), resolution);
    if (png_get_color_type(png, info) == PNG_COLOR_TYPE_PALETTE) ReadPalette(png, info, image.view.Palette());

    // All rows are handed over at once, because an interlaced file returns to them in several
    // passes.
    std::vector<uint8_t*> rows(image.view.Height());
    for (int y = 0; y < image.view.Height(); ++y) {
        rows[y] = image.view.RowFromTop(y);
    }
    png_read_image(png, rows.data());
    return image;
}

ByteVector EncodePng(const DibView& image, int level) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, ThrowPngError, IgnoreWarning);
    png_infop info = png_create_info_struct(png);
    const ScopeExit destroy([&] { png_destroy_write_struct(&png, &info); });
    if (!info) throw std::bad_alloc();

    ByteVector file;
    png_set_write_fn(png, &file, AppendBytes, [](png_structp) {});
    const int colorType = ColorTypeOf(image);
    const int sampleBits = std::min(image.BitCount(), 8);
    png_set_IHDR(png, info, image.Width(), image.Height(), sampleBits, colorType, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_pHYs(png, info, PelsPerMeterFromDpi(image.XDpi()), PelsPerMeterFromDpi(image.YDpi()), PNG_RESOLUTION_METER);
    if (colorType == PNG_COLOR_TYPE_PALETTE) WritePalette(png, info, image);
    const bool continuousTone = colorType != PNG_COLOR_TYPE_PALETTE && sampleBits == 8;
    png_set_filter(png, PNG_FILTER_TYPE_BASE, continuousTone ? PNG_FILTER_UP : PNG_FILTER_NONE);
    png_set_compression_level(png, level >= 0 && level <= kHighestLevel ? level : kDefaultLevel);
    png_write_info(png, info);
    if (IsBlackAndWhite(image) && !HasGrayRamp(image)) png_set_invert_mono(png);

    ByteVector rgb(image.IsIndexed() ? 0 : size_t{3} * image.Width());
    for (int y = 0; y < image.Height(); ++y) {
        if (!image.IsIndexed()) ReadRgbRow(image, y, rgb.data());
        // Indexed rows go out as the DIB holds them: both formats put the leftmost pixel in the
        // high bits, and the library does not read the row padding.
        png_write_row(png, image.IsIndexed() ? image.RowFromTop(y) : rgb.data());
    }
    png_write_end(png, nullptr);
    return file;
}
