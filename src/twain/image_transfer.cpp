/*
 * Fetches an image from a source, either as one native DIB handle or as strips that are requested
 * until the source reports the transfer done. The memory path first asks for the image information
 * and the buffer sizes, then picks a collector: compressed bytes are joined as they are, rows of
 * pixels become a packed DIB. CollectStrips drives either collector through Add and Finish.
 * CDibCollector also needs Start before the first strip, and Finish ends its use because it
 * detaches the buffer.
 */
#include "twain/image_transfer.h"

#include <algorithm>
#include <vector>

#include "foundation/log.h"
#include "foundation/mem_buffer.h"
#include "imaging/dib.h"

namespace {

// Like module handles, the values below this are error codes by a tradition of 16-bit Windows.
constexpr uintptr_t kLowestHandle = 32;
constexpr uint32_t kDefaultStripSize = 1 << 20;

// For low memory the system error is read before the log call, which could overwrite it.
SFetchedImage Refusal(ErrorCode error) {
    if (error != ErrorCode::LowMemory) return {TWRC_FAILURE, {}, error};
    const auto systemError = static_cast<int32_t>(::GetLastError());
    LogTrace("Not enough memory to perform operation for function: CTwainBase::TransferImageMemory.\r\n");
    return {TWRC_FAILURE, {}, error, systemError};
}

ErrorCode Append(CMemBuffer& buffer, ByteView bytes) {
    return buffer.Write(bytes) ? ErrorCode::Success : ErrorCode::LowMemory;
}

// Collects the strips of a compressed image as they come.
class CByteCollector {
public:
    ErrorCode Add(const TW_IMAGEMEMXFER&, ByteView bytes) { return Append(m_bytes, bytes); }
    GlobalBlock Finish() { return m_bytes.GetLength() > 0 ? m_bytes.Detach() : GlobalBlock(); }

private:
    CMemBuffer m_bytes;
};

// Builds a DIB from strips of rows, top row first. The page is as long as what arrives: sources that detect the
// length of the sheet state -1, or only an estimate.
class CDibCollector {
public:
    ErrorCode Start(const BITMAPINFOHEADER& header, std::span<const RgbQuad> palette, bool isRgb) {
        const auto layout = DibLayout::Of(header);
        if (!layout) return ErrorCode::BmpFormatError;
        m_header = header;
        m_layout = *layout;
        // Bits are rounded up to whole bytes: a row of 1001 pixels at 1 bit takes (1001 + 7) / 8 =
        // 126 bytes, while its stride in the DIB is 128.
        m_rowSize = (size_t{header.biBitCount} * header.biWidth + 7) / 8;
        m_swapRedAndBlue = isRgb && header.biBitCount >= 24;

        if (!m_dib.Reserve(layout->size) || !m_dib.WriteValue(header)) return ErrorCode::LowMemory;
        return Append(m_dib, {reinterpret_cast<const uint8_t*>(palette.data()), palette.size_bytes()});
    }

    ErrorCode Add(const TW_IMAGEMEMXFER& strip, ByteView bytes) {
        // Rows that already have the DIB's stride go in unchanged. Any other spacing is repacked
        // row by row below.
        if (strip.BytesPerRow == m_layout.stride) return Append(m_dib, bytes);

        LogTrace("cal bytesPerRow=%zu, rowWidth=%zu, xfer row=%u, bytesPerRow=%u, bytesWritten=%u\r\n", m_layout.stride,
                 m_rowSize, strip.Rows, strip.BytesPerRow, strip.BytesWritten);
        // Without this, Rows - 1 would wrap round to a huge number.
        if (strip.Rows == 0) return ErrorCode::Success;
        // Worked out in 64 bits: the driver's figures could wrap round a 32-bit size_t, and pass.
        const size_t step = strip.BytesPerRow;
        // The last row need not be padded: 3 rows at a step of 130 with 126 bytes of pixels reach
        // to 2 * 130 + 126 = 386.
        const uint64_t reach = uint64_t{strip.Rows - 1} * step + m_rowSize;
        if (step < m_rowSize || reach > bytes.size()) return ErrorCode::BmpFormatError;

        constexpr uint8_t kZeros[3] = {};
        const ByteView padding(kZeros, m_layout.stride - m_rowSize);
        for (size_t row = 0; row < strip.Rows; ++row) {
            if (!m_dib.Write(bytes.subspan(row * step, m_rowSize)) || !m_dib.Write(padding))
                return ErrorCode::LowMemory;
        }
        return ErrorCode::Success;
    }

    GlobalBlock Finish() {
        // The height comes from the bytes collected, not from the source's claim: with a stride of
        // 128 and the bits at offset 48, a length of 25648 gives 200 rows. An incomplete last row
        // is not counted. The corrected header then replaces the provisional one that Start wrote.
        m_header.biHeight = static_cast<LONG>((m_dib.GetLength() - m_layout.bitsOffset) / m_layout.stride);
        GlobalBlock block = m_dib.Detach();
        std::ranges::copy(BytesOf(m_header), block.begin());
        const auto dib = MutableDibView::Of(block);
        if (!dib) return {};

        dib->WriteHeader();
        // Strips come top row first, but a DIB of positive height stores the bottom row first.
        // Working inwards from both ends converts each row's colours once: of 5 rows, 0 and 4
        // change places, then 1 and 3, and row 2 is converted where it stands.
        for (int top = 0, bottom = dib->Height() - 1; top <= bottom; ++top, --bottom) {
            ToBgr(dib->Row(top));
            if (top == bottom) break;
            ToBgr(dib->Row(bottom));
            std::swap_ranges(dib->Row(top), dib->Row(top) + m_layout.stride, dib->Row(bottom));
        }
        return block;
    }

private:
    void ToBgr(uint8_t* row) const {
        if (!m_swapRedAndBlue) return;
        const size_t pixelSize = m_header.biBitCount / 8;
        for (uint8_t *pixel = row, *end = row + m_rowSize; pixel < end; pixel += pixelSize) {
            std::swap(pixel[0], pixel[2]);
        }
    }

    CMemBuffer m_dib;
    BITMAPINFOHEADER m_header = {};
    DibLayout m_layout;
    size_t m_rowSize = 0;  // without padding
    bool m_swapRedAndBlue = false;
};

// Spreads the grays evenly from black to white: 4 bits give 16 entries in steps of 17. The clamp
// keeps a depth of 0 from dividing by zero and a large one from exceeding 256 entries.
std::vector<RgbQuad> GrayPalette(int bitCount) {
    const int count = 1 << std::clamp(bitCount, 1, 8);
    std::vector<RgbQuad> palette;
    for (int i = 0; i < count; ++i) {
        palette.push_back(RgbQuad::Gray(static_cast<uint8_t>(i * 255 / (count - 1))));
    }
    return palette;
}

// Without an answer, or with one that is not a single value, zero counts as black.
bool IsZeroWhite(const CSourceChannel& source) {
    const auto flavor = source.AskCap(ICAP_PIXELFLAVOR, MSG_GETCURRENT);
    return flavor && flavor->ConType() == TWON_ONEVALUE && flavor->Item(0).Bits() != TWPF_CHOCOLATE;
}

// Empty when the source claims more colours than a palette has.
std::optional<std::vector<RgbQuad>> ReadPalette(const CSourceChannel& source, const TW_IMAGEINFO& info) {
    std::vector<RgbQuad> palette;
    if (info.PixelType == TWPT_RGB) return palette;
    if (info.PixelType == TWPT_GRAY) return GrayPalette(info.BitsPerPixel);
    if (info.PixelType == TWPT_BW) {
        palette = GrayPalette(1);
        // Exchanging the two palette entries shows zero as white without touching the pixels.
        if (IsZeroWhite(source)) std::ranges::reverse(palette);
        return palette;
    }

    const auto own = source.Get<TW_PALETTE8>(DG_IMAGE, DAT_PALETTE8);
    if (!own || own->NumColors == 0) return GrayPalette(info.BitsPerPixel);
    // Checked before the count sets the length of the span over the fixed Colors array.
    if (own->NumColors > kMaxPaletteSize) return std::nullopt;
    for (const TW_ELEMENT8& color : std::span(own->Colors, own->NumColors)) {
        palette.push_back({color.Channel3, color.Channel2, color.Channel1});
    }
    return palette;
}

// An inch is 0.0254 m, hence 10000 / 254; adding 0.5 rounds to the nearest: 96 dpi is 3779.53,
// stored as 3780.
LONG PelsPerMeter(TW_FIX32 dpi) {
    return static_cast<LONG>(Fix32ToFloat(dpi) * 10000.0 / 254 + 0.5);
}

// The height is provisional. At least 1 is used because a stated -1 would mean a top-down DIB;
// CDibCollector::Finish puts in the real one.
BITMAPINFOHEADER MakeHeader(const CSourceChannel& source, const TW_IMAGEINFO& info, size_t colorCount) {
    BITMAPINFOHEADER header = {.biSize = sizeof header,
                               .biWidth = info.ImageWidth,
                               .biHeight = std::max(info.ImageLength, 1),
                               .biPlanes = 1,
                               .biBitCount = static_cast<WORD>(info.BitsPerPixel),
                               .biClrUsed = static_cast<DWORD>(colorCount)};
    // The resolution of a source that knows no units, a camera, means nothing.
    if (source.AskCap(ICAP_UNITS, MSG_GETCURRENT)) {
        header.biXPelsPerMeter = PelsPerMeter(info.XResolution);
        header.biYPelsPerMeter = PelsPerMeter(info.YResolution);
    }
    return header;
}

// Takes the preferred size, then the largest, skipping zero and "don't care". If neither is
// usable, as in an empty setup, the default of 1 MiB applies.
uint32_t StripSize(const TW_SETUPMEMXFER& setup) {
    for (const uint32_t size : {setup.Preferred, setup.MaxBufSize}) {
        if (size != 0 && size != TWON_DONTCARE32) return size;
    }
    return kDefaultStripSize;
}

// One buffer serves all strips, so a collector has to copy what it is given. The strip that comes
// with TWRC_XFERDONE still holds data and is added before the loop ends. Any other code but
// success is passed on without an error of our own.
SFetchedImage CollectStrips(const CSourceChannel& source, const TW_SETUPMEMXFER& setup, auto& collector) {
    GlobalBlock buffer = GlobalBlock::AllocateZeroed(StripSize(setup));
    if (!buffer) return Refusal(ErrorCode::LowMemory);

    for (TW_UINT16 returnCode = TWRC_SUCCESS; returnCode != TWRC_XFERDONE;) {
        TW_IMAGEMEMXFER strip = {.Memory = {TWMF_APPOWNS | TWMF_POINTER, StripSize(setup), buffer.data()}};
        returnCode = source.Call(DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &strip);
        if (returnCode != TWRC_SUCCESS && returnCode != TWRC_XFERDONE) return {returnCode};
        // Has to precede first(), which does not check its bounds.
        if (strip.BytesWritten > buffer.size()) return Refusal(ErrorCode::BmpFormatError);

        const ErrorCode error = collector.Add(strip, buffer.bytes().first(strip.BytesWritten));
        if (error != ErrorCode::Success) return Refusal(error);
    }

    GlobalBlock image = collector.Finish();
    if (!image) return Refusal(ErrorCode::BmpFormatError);
    return {TWRC_XFERDONE, std::move(image)};
}

}  // namespace

SFetchedImage FetchNativeImage(const CSourceChannel& source) {
    TW_HANDLE handle = nullptr;
    const TW_UINT16 returnCode = source.Call(DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &handle);
    // A handle that is really an error code is not adopted; the caller gets the return code
    // without data, even if that is TWRC_XFERDONE.
    if (returnCode != TWRC_XFERDONE || reinterpret_cast<uintptr_t>(handle) < kLowestHandle) return {returnCode};

    GlobalBlock dib = GlobalBlock::Adopt(handle);
    if (!dib) return {TWRC_FAILURE, {}, ErrorCode::LowMemory, static_cast<int32_t>(::GetLastError())};
    if (!DibView::Of(dib)) return Refusal(ErrorCode::BmpFormatError);
    return {TWRC_XFERDONE, std::move(dib)};
}

SFetchedImage FetchMemoryImage(const CSourceChannel& source) {
    const auto info = source.Get<TW_IMAGEINFO>(DG_IMAGE, DAT_IMAGEINFO);
    if (!info) return {TWRC_FAILURE};
    const auto setup = source.Get<TW_SETUPMEMXFER>(DG_CONTROL, DAT_SETUPMEMXFER);

    if (info->Compression != TWCP_NONE) {
        LogTrace("Compressed data transfer.\r\n");
        CByteCollector collector;
        // Here the setup supplies just a buffer size, so a source that does not answer gets the
        // default; the uncompressed path below insists on an answer.
        return CollectStrips(source, setup.value_or(TW_SETUPMEMXFER{}), collector);
    }

    if (!setup) return {TWRC_FAILURE};
    const auto palette = ReadPalette(source, *info);
    if (!palette) return Refusal(ErrorCode::BmpFormatError);

    CDibCollector collector;
    const BITMAPINFOHEADER header = MakeHeader(source, *info, palette->size());
    const ErrorCode error = collector.Start(header, *palette, info->PixelType == TWPT_RGB);
    return error == ErrorCode::Success ? CollectStrips(source, *setup, collector) : Refusal(error);
}
