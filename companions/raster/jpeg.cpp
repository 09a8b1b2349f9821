#include <algorithm>
#include <cstdio>

#include "foundation/scope_exit.h"
#include "imaging/bands.h"
#include "raster/coders.h"

// These rely on <cstdio>, and the second on the first.
#include <jpeglib.h>

#include <jerror.h>

namespace {

// A progressive file makes the decoder pass over the whole image for each scan, and a scan may be a few bytes long.
constexpr int kMaxScans = 256;
constexpr size_t kFirstOutputSize = 64 * 1024;
constexpr size_t kMarkerSize = 2;
constexpr uint8_t kStartOfFrame = 0xC0;
constexpr uint8_t kStartOfScan = 0xDA;
constexpr size_t kHeightInFrame = 5;
constexpr size_t kRestartMarkerCount = 8;
enum DensityUnit : uint8_t { PerInch = 1, PerCentimeter = 2 };

// All x86-64 Windows code carries unwind tables, so an exception passes through the library as its longjmp would.
[[noreturn]] void ThrowJpegError(j_common_ptr info) {
    char text[JMSG_LENGTH_MAX];
    info->err->format_message(info, text);
    throw RasterError(text);
}

// The library calls lost pixels a warning and paints them grey. A file that merely lacks its end marker has lost none,
// unless further scans could have followed.
void RefuseLostPixels(j_common_ptr info, int level) {
    if (level >= 0) return;
    const auto* decoder = reinterpret_cast<j_decompress_ptr>(info);
    switch (info->err->msg_code) {
    case JWRN_HIT_MARKER:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_MUST_RESYNC: ThrowJpegError(info);
    case JWRN_JPEG_EOF:
        if (decoder->progressive_mode || decoder->arith_code || decoder->comps_in_scan < decoder->num_components) {
            ThrowJpegError(info);
        }
    }
}

void LimitScans(j_common_ptr info) {
    if (reinterpret_cast<j_decompress_ptr>(info)->input_scan_number > kMaxScans) throw RasterError("too many scans");
}

jpeg_error_mgr ThrowingErrorManager() {
    jpeg_error_mgr errors;
    jpeg_std_error(&errors);
    errors.error_exit = ThrowJpegError;
    errors.output_message = [](j_common_ptr) {};
    return errors;
}

RasterResolution ResolutionOf(const jpeg_decompress_struct& info) {
    if (info.density_unit != PerInch && info.density_unit != PerCentimeter) return {};
    const double unitsPerInch = info.density_unit == PerInch ? 1 : 2.54;
    return {info.X_density * unitsPerInch, info.Y_density * unitsPerInch};
}

void ReadCmykRows(jpeg_decompress_struct& info, const MutableDibView& image) {
    const uint8_t flip = info.saw_Adobe_marker ? 0xFF : 0;  // files with that marker store the inks inverted
    ByteVector inks(size_t{4} * image.Width());
    for (int y = 0; y < image.Height(); ++y) {
        uint8_t* ink = inks.data();
        jpeg_read_scanlines(&info, &ink, 1);
        for (int x = 0; x < image.Width(); ++x, ink += 4) {
            WriteBgr(image.RowFromTop(y), x, FromCmyk(ink[0] ^ flip, ink[1] ^ flip, ink[2] ^ flip, ink[3] ^ flip));
        }
    }
}

struct VectorDestination : jpeg_destination_mgr {
    ByteVector bytes;

    VectorDestination() : jpeg_destination_mgr{} {
        init_destination = [](j_compress_ptr info) { Grow(info); };
        empty_output_buffer = Grow;
        term_destination = [](j_compress_ptr info) {
            auto& self = *static_cast<VectorDestination*>(info->dest);
            self.bytes.resize(self.bytes.size() - self.free_in_buffer);
        };
    }

    static boolean Grow(j_compress_ptr info) {
        auto& self = *static_cast<VectorDestination*>(info->dest);
        const size_t used = self.bytes.size();
        self.bytes.resize(std::max(2 * used, kFirstOutputSize));
        self.next_output_byte = self.bytes.data() + used;
        self.free_in_buffer = self.bytes.size() - used;
        return TRUE;
    }
};

// Rows `first` to `end` as a file of their own, in which a restart interval is one band long.
ByteVector EncodeBand(const DibView& image, int first, int end, int quality) {
    jpeg_error_mgr errors = ThrowingErrorManager();
    VectorDestination destination;
    jpeg_compress_struct info{&errors};
    const ScopeExit destroy([&] { jpeg_destroy_compress(&info); });
    jpeg_create_compress(&info);

    const bool gray = image.HasGrayPalette();
    info.dest = &destination;
    info.image_width = image.Width();
    info.image_height = end - first;
    info.input_components = gray ? 1 : 3;
    info.in_color_space = gray ? JCS_GRAYSCALE : JCS_EXT_BGR;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, std::clamp(quality, 1, 100), TRUE);
    info.density_unit = PerInch;
    info.X_density = static_cast<UINT16>(std::min(image.XDpi(), UINT16_MAX));
    info.Y_density = static_cast<UINT16>(std::min(image.YDpi(), UINT16_MAX));
    info.restart_in_rows = kBandRows / (info.comp_info[0].v_samp_factor * DCTSIZE);
    jpeg_start_compress(&info, TRUE);

    const bool rowsAreReady = image.BitCount() == 24 || (image.BitCount() == 8 && HasGrayRamp(image));
    ByteVector converted(static_cast<size_t>(image.Width()) * info.input_components);
    for (int y = first; y < end; ++y) {
        uint8_t* row = converted.data();
        if (rowsAreReady) {
            row = const_cast<uint8_t*>(image.RowFromTop(y));  // only read
        } else if (gray) {
            ReadGrayRow(image, y, row);
        } else {
            image.ExpandToBgr(image.RowFromTop(y), row);
        }
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    return std::move(destination.bytes);
}

// These two read only what the library has just written.
size_t SegmentEnd(ByteView file, size_t segment) {
    return segment + kMarkerSize + (file[segment + kMarkerSize] << 8 | file[segment + kMarkerSize + 1]);
}

size_t FindSegment(ByteView file, uint8_t marker) {
    size_t segment = kMarkerSize;
    while (file[segment + 1] != marker) {
        segment = SegmentEnd(file, segment);
    }
    return segment;
}

}  // namespace

NewDib DecodeJpeg(ByteView file) {
    if (file.size() > ULONG_MAX) throw RasterError("the JPEG file is too large");
    jpeg_error_mgr errors = ThrowingErrorManager();
    errors.emit_message = RefuseLostPixels;
    jpeg_progress_mgr progress{LimitScans};
    jpeg_decompress_struct info{&errors};
    const ScopeExit destroy([&] { jpeg_destroy_decompress(&info); });
    jpeg_create_decompress(&info);
    info.progress = &progress;
    jpeg_mem_src(&info, file.data(), static_cast<unsigned long>(file.size()));
    jpeg_read_header(&info, TRUE);

    // Huffman coding spends at least a bit on each block of 8 x 8 pixels.
    if (!info.arith_code && uint64_t{info.image_width} * info.image_height / DCTSIZE2 > file.size() * CHAR_BIT) {
        throw RasterError("the JPEG file is too short for its image");
    }
    const bool gray = info.out_color_space == JCS_GRAYSCALE;
    const bool cmyk = info.out_color_space == JCS_CMYK;
    if (!gray && !cmyk) info.out_color_space = JCS_EXT_BGR;
    NewDib image = AllocateRaster(info.image_width, info.image_height, gray ? 8 : 24, ResolutionOf(info));

    jpeg_start_decompress(&info);
    if (cmyk) ReadCmykRows(info, image.view);
    while (info.output_scanline < info.output_height) {
        uint8_t* row = image.view.RowFromTop(static_cast<int>(info.output_scanline));
        jpeg_read_scanlines(&info, &row, 1);
    }
    return image;
}

// Coding starts afresh after a restart marker, so bands can be coded at the same time and joined by such markers.
ByteVector EncodeJpeg(const DibView& image, int quality) {
    if (image.Height() > JPEG_MAX_DIMENSION) throw RasterError("the image is too high for JPEG");
    std::vector<ByteVector> bands((image.Height() + kBandRows - 1) / kBandRows);
    ForEachBand(image.Height(), image.Bits().size(),
                [&](int first, int end) { bands[first / kBandRows] = EncodeBand(image, first, end, quality); });

    // All bands have the same headers but for the height.
    const ByteView first = bands.front();
    const size_t headersSize = SegmentEnd(first, FindSegment(first, kStartOfScan));
    size_t size = headersSize;
    for (const ByteVector& band : bands) {
        size += band.size() - headersSize;
    }
    ByteVector file(first.begin(), first.begin() + headersSize);
    file.reserve(size);
    const size_t heightAt = FindSegment(first, kStartOfFrame) + kHeightInFrame;
    file[heightAt] = static_cast<uint8_t>(image.Height() >> 8);
    file[heightAt + 1] = static_cast<uint8_t>(image.Height());

    for (size_t i = 0; i < bands.size(); ++i) {
        // The end marker of the band before becomes the restart marker.
        if (i > 0) file.back() = static_cast<uint8_t>(JPEG_RST0 + (i - 1) % kRestartMarkerCount);
        file.insert(file.end(), bands[i].begin() + headersSize, bands[i].end());
    }
    return file;
}
