// Describing a page and handing it over, and the faults that strike meanwhile.
#include <algorithm>

#include "extended_info.h"
#include "foundation/files.h"
#include "foundation/string_utils.h"
#include "foundation/text_encoding.h"
#include "foundation/wait.h"
#include "raster/coders.h"
#include "scanner.h"

namespace {

// MemoryTransfer refuses smaller buffers. If a row did not fit, WriteRowStrip would copy none and
// the transfer would never reach its last strip.
constexpr TW_UINT32 kMinStripSize = 32 * 1024;  // a row of the whole bed at the highest resolution
constexpr TW_UINT32 kPreferredStripSize = 64 * 1024;
constexpr TW_UINT32 kMaxStripSize = 4 * 1024 * 1024;
constexpr int kDefaultPngLevel = -1;

// Paper faults and the cancel become replies. A hold only delays the page, and faults that spoil
// the data pass through as success, for BeginTransfer to note in m_transfer.
SReply Strike(Fault fault) {
    switch (fault) {
    case Fault::Jam: return Failure(TWCC_PAPERJAM);
    case Fault::DoubleFeed: return Failure(TWCC_PAPERDOUBLEFEED);
    case Fault::Cancel: return {TWRC_CANCEL};
    case Fault::Hang: ::Sleep(INFINITE); break;
    // As an access violation would end the process, without the debugger that it would start.
    case Fault::Crash: ::TerminateProcess(::GetCurrentProcess(), EXCEPTION_ACCESS_VIOLATION); break;
    case Fault::Hold: WaitForRelease(); break;
    default: break;
    }
    return kSuccess;
}

}  // namespace

void WaitForRelease() {
    constexpr DWORD kPollMs = 5;
    // While the file exists this returns at once, so one release file lets later holds pass too.
    while (!IsExistingFile(HomePath("virtual-scanner.release"))) {
        WaitForAnyPumpingMessages({}, kPollMs);
    }
}

SPageFormat CScanner::Format() const {
    return {m_caps.Area(), m_caps.Value(ICAP_XRESOLUTION), m_caps.Value(ICAP_YRESOLUTION), m_caps.Value(ICAP_PIXELTYPE),
            m_script.noiseBits};
}

bool CScanner::IsCompressed() const {
    // The compression setting counts only for memory transfers; in the other modes a JPEG setting
    // has no effect.
    return m_caps.Value(ICAP_XFERMECH) == TWSX_MEMORY && m_caps.Value(ICAP_COMPRESSION) == TWCP_JPEG;
}

SReply CScanner::ImageInfo(TW_UINT16, TW_IMAGEINFO& info) {
    const SPageFormat format = Format();
    const DibFormat dib = format.Dib();
    // With undefined sizes switched on, the length is reported as -1 until the page is being
    // transferred.
    const bool lengthKnown = m_state == State::Transferring || !m_caps.Value(ICAP_UNDEFINEDIMAGESIZE);
    info = {.XResolution = ToFix32(format.xResolution),
            .YResolution = ToFix32(format.yResolution),
            .ImageWidth = dib.width,
            .ImageLength = lengthKnown ? dib.height : -1,
            .SamplesPerPixel = static_cast<TW_INT16>(format.pixelType == TWPT_RGB ? 3 : 1),
            .BitsPerPixel = static_cast<TW_INT16>(dib.bitCount),
            .PixelType = static_cast<TW_INT16>(format.pixelType),
            .Compression = IsCompressed() ? TWCP_JPEG : TWCP_NONE};
    // Colour gives three samples of 24 / 3 = 8 bits; the other types have one sample of the full
    // depth.
    std::fill_n(info.BitsPerSample, info.SamplesPerPixel, info.BitsPerPixel / info.SamplesPerPixel);
    return kSuccess;
}

SReply CScanner::Palette(TW_UINT16, TW_PALETTE8& palette) {
    palette = {0, TWPA_RGB};
    // Painting replaces the page that m_transfer.image looks at. The table allows this operation
    // only in Ready, so no transfer is under way.
    for (const RgbQuad& color : m_painter.Paint(Format(), m_pages.front()).view.Palette()) {
        palette.Colors[palette.NumColors] = {static_cast<TW_UINT8>(palette.NumColors), color.red, color.green,
                                             color.blue};
        ++palette.NumColors;
    }
    return kSuccess;
}

SReply CScanner::ExtendedInfo(TW_UINT16, TW_EXTIMAGEINFO& request) {
    if (!m_caps.Value(ICAP_EXTIMAGEINFO)) return Failure(TWCC_BADPROTOCOL);
    AnswerExtendedInfo(request, m_script, m_pages.front(), m_caps.AreaInUnits());
    return kSuccess;
}

SReply CScanner::SetupFile(TW_UINT16 msg, TW_SETUPFILEXFER& setup) {
    // For GET the stored setup passes through the check and is stored back unchanged; m_file thus
    // holds one of these three formats at all times.
    if (msg == MSG_GET) setup = m_file;
    if (setup.Format != TWFF_BMP && setup.Format != TWFF_JFIF && setup.Format != TWFF_PNG)
        return Failure(TWCC_BADVALUE);
    m_file = setup;
    return kSuccess;
}

SReply CScanner::SetupMemory(TW_UINT16, TW_SETUPMEMXFER& setup) {
    setup = {kMinStripSize, kMaxStripSize, kPreferredStripSize};
    return kSuccess;
}

// Scans the page. A failure leaves the source ready, and a cancel leaves it transferring, as the standard says.
SReply CScanner::BeginTransfer(TW_UINT16 mechanism) {
    // Checked before the fault is taken, so a call with the wrong mechanism does not use it up.
    if (m_caps.Value(ICAP_XFERMECH) != mechanism) return Failure(TWCC_SEQERROR);
    const SPage& page = m_pages.front();
    // Taking the fault out of m_fault makes it strike once: after a jam, the next attempt at the
    // same page succeeds.
    const Fault fault = page.number == m_script.faultPage ? std::exchange(m_fault, Fault::None) : Fault::None;

    const SReply reply = Strike(fault);
    if (reply.returnCode == TWRC_FAILURE) return reply;
    // The image is a view of the painter's page, so nothing may paint until the transfer ends.
    // Native and file transfers are over after one call, and a cancelled one has no strips to
    // give. The members not named here start afresh, sent at 0 among them.
    m_transfer = {.image = m_painter.Paint(Format(), page).view,
                  .over = reply.returnCode == TWRC_CANCEL || mechanism != TWSX_MEMORY,
                  .falseSize = fault == Fault::FalseSize,
                  .cutJpeg = fault == Fault::CutJpeg};
    m_state = State::Transferring;
    return reply;
}

SReply CScanner::NativeTransfer(TW_UINT16, TW_HANDLE& image) {
    if (const SReply reply = BeginTransfer(TWSX_NATIVE); reply.returnCode != TWRC_SUCCESS) return reply;
    const ByteView dib = m_transfer.image.Bytes();
    // Fixed memory, as a manager's allocator gives it; the application can then keep the page without a copy.
    image = GlobalBlock::CopyOf(m_transfer.falseSize ? dib.first(dib.size() / 2) : dib).release();
    return image ? SReply{TWRC_XFERDONE} : Failure(TWCC_LOWMEMORY);
}

SReply CScanner::FileTransfer(TW_UINT16, TW_HANDLE&) {
    if (const SReply reply = BeginTransfer(TWSX_FILE); reply.returnCode != TWRC_SUCCESS) return reply;
    const DibView& image = m_transfer.image;
    // SetupFile admits three formats, so what is neither BMP nor PNG is JFIF.
    const ByteVector bytes = m_file.Format == TWFF_BMP   ? EncodeBmp(image)
                             : m_file.Format == TWFF_PNG ? EncodePng(image, kDefaultPngLevel)
                                                         : EncodeJpeg(image, m_caps.Value(ICAP_JPEGQUALITY));
    // Like a real driver, it creates no folder.
    const UniqueHandle file =
        CreateFileUtf8(AnsiToUtf8String(FixedText(m_file.FileName)), GENERIC_WRITE, 0, CREATE_ALWAYS);
    return file && WriteAll(file.get(), bytes) ? SReply{TWRC_XFERDONE} : Failure(TWCC_FILEWRITEERROR);
}

SReply CScanner::MemoryTransfer(TW_UINT16, TW_IMAGEMEMXFER& strip) {
    // Kept aside because the record is overwritten below, and the application must find its own
    // buffer in it again.
    const TW_MEMORY memory = strip.Memory;
    if (memory.Flags != (TWMF_APPOWNS | TWMF_POINTER) || !memory.TheMem || memory.Length < kMinStripSize ||
        memory.Length > kMaxStripSize) {
        return Failure(TWCC_BADVALUE);
    }
    // The first strip starts the transfer; later calls find the source Transferring and carry on
    // from m_transfer.sent.
    if (m_state == State::Ready) {
        if (const SReply reply = BeginTransfer(TWSX_MEMORY); reply.returnCode != TWRC_SUCCESS) return reply;
    }
    // After the last strip, or a cancel, the application has to end the transfer before it can ask
    // for more.
    if (m_transfer.over) return Failure(TWCC_SEQERROR);

    const MutableByteView buffer(static_cast<uint8_t*>(memory.TheMem), memory.Length);
    strip = {.Memory = memory};
    m_transfer.over = IsCompressed() ? WriteJpegStrip(strip, buffer) : WriteRowStrip(strip, buffer);
    // Only the reported number is false: a buffer of 65536 bytes is said to hold 131072, while the
    // writers stay within its bounds.
    if (m_transfer.falseSize) strip.BytesWritten = memory.Length * 2;
    return {m_transfer.over ? TWRC_XFERDONE : TWRC_SUCCESS};
}

// Both writers tell whether that was the last strip.
bool CScanner::WriteJpegStrip(TW_IMAGEMEMXFER& strip, MutableByteView buffer) {
    // The page is encoded once, at the first strip; the later ones are slices of the same bytes. A
    // cut JPEG is halved before slicing, so its transfer ends normally although the picture is
    // incomplete.
    if (m_transfer.sent == 0) {
        m_transfer.jpeg = EncodeJpeg(m_transfer.image, m_caps.Value(ICAP_JPEGQUALITY));
        if (m_transfer.cutJpeg) m_transfer.jpeg.resize(m_transfer.jpeg.size() / 2);
    }
    // With 150000 bytes and a buffer of 65536 the strips are 65536, 65536 and 18928 bytes, and the
    // third is the last.
    const size_t count = std::min(buffer.size(), m_transfer.jpeg.size() - m_transfer.sent);
    std::copy_n(m_transfer.jpeg.data() + m_transfer.sent, count, buffer.begin());
    strip.Compression = TWCP_JPEG;
    strip.BytesWritten = static_cast<TW_UINT32>(count);
    m_transfer.sent += count;
    return m_transfer.sent == m_transfer.jpeg.size();
}

bool CScanner::WriteRowStrip(TW_IMAGEMEMXFER& strip, MutableByteView buffer) {
    const DibView& image = m_transfer.image;
    // Rows are packed to whole bytes unless the script asks for the DIB's stride, a multiple of
    // four: 1700 pixels of 1 bit take 213 bytes packed and 216 aligned.
    const size_t rowSize = m_script.alignedRows ? image.Stride() : (image.Width() * image.BitCount() + 7) / 8;
    // Only whole rows are sent. At 213 bytes a row, 65536 bytes hold 307, so a page of 2200 rows
    // takes seven full strips and one of 51.
    const size_t rows = std::min(buffer.size() / rowSize, image.Height() - m_transfer.sent);
    const bool zeroIsWhite = image.BitCount() == 1 && m_caps.Value(ICAP_PIXELFLAVOR) == TWPF_VANILLA;

    for (size_t y = 0; y < rows; ++y) {
        uint8_t* row = buffer.data() + y * rowSize;
        // The changes below are made in the application's buffer, as the painter may use its page
        // again.
        std::copy_n(image.RowFromTop(static_cast<int>(m_transfer.sent + y)), rowSize, row);
        // Vanilla means that 0 is white, the reverse of the painted page, so all bits of the row
        // are flipped, padding included.
        if (zeroIsWhite) std::transform(row, row + rowSize, row, std::bit_not<uint8_t>());
        for (int x = 0; image.BitCount() == 24 && x < image.Width(); ++x) {
            // A DIB stores blue first, and TWAIN's memory strips want red first.
            std::swap(row[3 * x], row[3 * x + 2]);
        }
    }
    strip.BytesPerRow = static_cast<TW_UINT32>(rowSize);
    strip.Columns = image.Width();
    strip.Rows = static_cast<TW_UINT32>(rows);
    // Taken before sent moves on, so it is the index of this strip's first row: 0, then 307 in the
    // example above.
    strip.YOffset = static_cast<TW_UINT32>(m_transfer.sent);
    strip.BytesWritten = strip.Rows * strip.BytesPerRow;
    m_transfer.sent += rows;
    return m_transfer.sent == static_cast<size_t>(image.Height());
}
