// CImage: ownership, and the steps that all operations share.
#include "imaging/image.h"

#include <algorithm>
#include <cstring>

#include "foundation/handles.h"
#include "imaging/bands.h"
#include "imaging/pixels.h"

namespace {

int RoundUpDepth(int bitCount) {
    // The results are the depths that new images are given: 2 becomes 4, while 16 and 32 become
    // 24.
    if (bitCount <= 1) return 1;
    if (bitCount <= 4) return 4;
    return bitCount <= 8 ? 8 : 24;
}

int32_t SnapToWholeDpi(int32_t pelsPerMeter) {
    return PelsPerMeterFromDpi(DpiFromPelsPerMeter(pelsPerMeter));
}

// The two ends of one side of a rectangle, clipped and in order.
std::pair<int, int> ClipSide(int from, int to, int size) {
    // An end of -1 stands for the whole side, whatever the start is.
    if (to == -1) return {0, size};
    // With a size of 100, 120 to 30 becomes 30 to 100. A side that lies wholly outside ends up
    // with equal ends, which Clip takes as empty.
    return std::minmax({std::clamp(from, 0, size), std::clamp(to, 0, size)});
}

}  // namespace

RECT ToStoredRows(const RECT& pageRect, int height) {
    // In 100 rows, page row 101 would give -1, which ClipSide would take for the whole side; the
    // limit of 0 prevents that. The subtraction is done in double because extreme page rows would
    // overflow an int.
    const auto storedRow = [height](double pageRow) { return SaturateToInt(std::max(0.0, height - pageRow)); };
    return {pageRect.left, storedRow(pageRect.bottom), pageRect.right, storedRow(pageRect.top)};
}

CImage::CImage(GlobalBlock dib) {
    // The result is dropped, since a refusal stays in the object: it is empty and repeats the
    // reason at the next operation.
    Attach(std::move(dib));
}

CImage::CImage(ReadOnly dib) {
    Attach(dib);
}

CImage::CImage(InPlace dib) {
    Attach(dib);
}

bool CImage::Attach(GlobalBlock dib) {
    // The three overloads build on each other: the read-only one checks the DIB and views it, the
    // in-place one adds the right to write, and this one adds ownership. If the DIB had to be
    // flattened, the image already owns that copy, and the block passed in is not kept.
    if (!Attach(InPlace{dib})) return false;
    if (IsBorrowed()) m_block = std::move(dib);
    return true;
}

bool CImage::Attach(InPlace dib) {
    if (!Attach(ReadOnly{dib.block})) return false;
    if (IsBorrowed()) m_writable = dib.block;
    return true;
}

bool CImage::Attach(ReadOnly dib) {
    if (!dib.block.data()) return Refuse(ImageError::NoImage);
    NormalizedDib normalized = NormalizeDib(dib.block);
    if (normalized.error != ImageError::None) return Refuse(normalized.error);

    const DibView view = *DibView::Of(normalized.flattened ? normalized.flattened.bytes() : dib.block);
    // The rest of the class counts row 0 as the bottom row, so a DIB stored from the top is turned
    // away.
    if (view.IsTopDown()) return Refuse(ImageError::NoImage);
    m_dib = view;
    m_block = std::move(normalized.flattened);
    // A flattened copy is our own and may be written at once. Without one both are empty, and the
    // image is borrowed and read-only.
    m_writable = m_block;
    m_error = ImageError::None;
    return true;
}

bool CImage::Create(const DibFormat& format) {
    DibFormat supported = format;
    supported.bitCount = RoundUpDepth(format.bitCount);
    NewDib dib = AllocateDib(supported);
    // Refuse empties the object on failure, whereas Transfer alone would leave the former image in
    // place.
    return dib ? Transfer(std::move(dib)) : Refuse(dib.error);
}

bool CImage::CreateFromHBITMAP(HBITMAP bitmap) {
    BITMAP info{};
    if (!::GetObjectW(bitmap, sizeof info, &info)) return Refuse(ImageError::NoImage);
    NewDib dib = AllocateDib({info.bmWidth, info.bmHeight, RoundUpDepth(info.bmBitsPixel)});
    if (!dib) return Refuse(dib.error);

    const WindowDC screen;
    // GetDIBits fills in the colour table behind the header as well, so it gets the start of the
    // whole block.
    auto* const format = static_cast<BITMAPINFO*>(dib.block.get());
    if (!screen || !::GetDIBits(screen.get(), bitmap, 0, info.bmHeight, dib.view.Row(0), format, DIB_RGB_COLORS)) {
        return Refuse(ImageError::OutOfMemory);
    }
    dib.view.WriteHeader();  // GetDIBits rewrites it
    return Transfer(std::move(dib));
}

bool CImage::CreateFromHandle(ByteView clipboardDib) {
    if (clipboardDib.empty()) return Refuse(ImageError::NoImage);
    // The compression is looked at before the DIB is parsed, so that an unsupported kind is told
    // apart from a damaged DIB. It is reported as None, though later operations on the empty image
    // say NoImage.
    const auto header = ValueAt<BITMAPINFOHEADER>(clipboardDib);
    if (header && header->biCompression != BI_RGB && header->biCompression != BI_BITFIELDS) {
        return Refuse(ImageError::None);
    }
    const auto source = DibView::Of(clipboardDib);
    if (!source) return Refuse(ImageError::InvalidDib);

    NewDib dib = AllocateDib({source->Width(), source->Height(), RoundUpDepth(source->BitCount()),
                              SnapToWholeDpi(header->biXPelsPerMeter), SnapToWholeDpi(header->biYPelsPerMeter)},
                             DibPixels::Unset);
    if (!dib) return Refuse(dib.error);
    dib.view.SetPalette(source->Palette());
    // Rows are counted from the top on both sides, which turns a top-down source the usual way up.
    for (int y = 0; y < source->Height(); ++y) {
        if (source->IsIndexed()) {
            std::memcpy(dib.view.RowFromTop(y), source->RowFromTop(y), source->Stride());
        } else {
            source->ExpandToBgr(source->RowFromTop(y), dib.view.RowFromTop(y));
        }
    }
    return Transfer(std::move(dib));
}

GlobalBlock CImage::Detach() {
    if (!Begin()) return {};
    // Borrowed memory cannot be given away, so it is copied. If that fails, the image stays
    // attached and keeps the error.
    GlobalBlock dib = IsBorrowed() ? CopyDib() : std::move(m_block);
    if (dib) Clear();
    return dib;
}

GlobalBlock CImage::CopyDib() {
    if (!Begin()) return {};
    NewDib copy = CloneDib(m_dib);
    m_error = copy.error;
    return std::move(copy.block);
}

int64_t CImage::GetBitsSize(int width, int height) {
    if (!Begin()) return -1;
    // Only both values at -1 ask for the image's own size; a single -1 is a bad argument. At 24
    // bits, 101 x 50 pixels need rows of 303 bytes padded to 304, so 15200 bytes.
    if (width == -1 && height == -1) return static_cast<int64_t>(m_dib.Bits().size());

    int64_t size = 0;
    if (width < 0 || height < 0) {
        Fail(ImageError::BadArgument);
    } else if (__builtin_mul_overflow(DibStride(width, GetBitCount()), height, &size)) {
        Fail(ImageError::TooLarge);
    }
    return m_error == ImageError::None ? size : -1;
}

bool CImage::Fail(ImageError error) {
    m_error = error;
    return false;
}

void CImage::Clear() {
    m_dib = {};
    m_writable = {};
    m_block.reset();
    m_whyEmpty = ImageError::NoImage;
}

// Fails and leaves the object empty; later operations repeat the reason.
bool CImage::Refuse(ImageError error) {
    Clear();
    // None is not kept as the reason, because Begin would then fail on an empty image with no
    // error to show.
    if (error != ImageError::None) m_whyEmpty = error;
    return Fail(error);
}

// The first step of every operation.
bool CImage::Begin() {
    m_error = IsValid() ? ImageError::None : m_whyEmpty;
    return IsValid();
}

// The first step of an operation that reads or writes single pixels.
bool CImage::BeginPixelWork() {
    // Fail returns false and is reached only with 16 bits, so it both sets the error and ends the
    // chain.
    return Begin() && (GetBitCount() != 16 || Fail(ImageError::InvalidDib));
}

std::optional<CImage::Area> CImage::Clip(const RECT& rect, ImageError whenEmpty) {
    const auto [left, right] = ClipSide(rect.left, rect.right, GetWidth());
    const auto [first, end] = ClipSide(rect.top, rect.bottom, GetHeight());
    // The ends are exclusive, so equal ends on either axis mean that no pixel is left.
    if (left != right && first != end) return Area{left, first, right, end};
    Fail(whenEmpty);
    return {};
}

// For work in place: a read-only block is first replaced by a copy.
std::optional<MutableDibView> CImage::MakeWritable() {
    // Making the copy replaces the image's block, so rows and views taken before this call no
    // longer belong to it.
    if (m_writable.empty() && !Transfer(CloneDib(m_dib))) return {};
    return MutableDibView::Of(m_writable);
}

// A DIB with this one's resolution and palette, whose pixels are all still to be written.
NewDib CImage::NewLike(int width, int height, int bitCount) {
    const BITMAPINFOHEADER& model = m_dib.Header();
    NewDib dib = AllocateDib({width, height, RoundUpDepth(bitCount), model.biXPelsPerMeter, model.biYPelsPerMeter},
                             DibPixels::Unset);
    // The palette is only a start: callers that change the kind of image, such as GrayScale and
    // Threshold, set their own afterwards.
    if (dib) dib.view.SetPalette(m_dib.Palette());
    return dib;
}

// Has the painter write all rows of the target, band by band and in parallel, with progress and cancellation.
bool CImage::Paint(const NewDib& target, const RowPainter& painter) {
    if (!target) return Fail(target.error);
    const int rows = target.view.Height();
    const DWORD ownThread = ::GetCurrentThreadId();

    OnProgress(0);
    ForEachBand(rows, m_dib.Bits().size() + target.view.Bits().size(), [&](int first, int end) {
        // Bands may run on other threads, but progress is reported only on the caller's. A band
        // that starts at row 100 of 400 reports 25; the first band is left out because 0 has been
        // reported already.
        if (first > 0 && ::GetCurrentThreadId() == ownThread) OnProgress(static_cast<int>(int64_t{100} * first / rows));
        // The flag is checked once for each band, so a band that has started is finished and the
        // remaining ones are passed over.
        if (!m_cancel) painter(target.view, first, end);
    });
    // Reading the flag also clears it, so the next operation is not cancelled too. A cancel that
    // arrives after the last band still counts.
    return !m_cancel.exchange(false) || Fail(ImageError::Cancelled);
}

// Takes a finished result, if it is one, in place of the image.
bool CImage::Transfer(NewDib result) {
    m_error = result.error;
    // A failed result leaves the current image untouched.
    if (!result) return false;
    // This releases the old block, so the old view is invalid until it is replaced two lines down.
    m_block = std::move(result.block);
    m_writable = m_block;
    m_dib = result.view;
    return true;
}

bool CImage::Replace(NewDib target, const RowPainter& painter) {
    // The painter reads the old image while it fills the new one, so the exchange has to wait
    // until all rows are done. After a cancel the target is dropped and the image is as before.
    return Paint(target, painter) && Transfer(std::move(target));
}

// The same for a painter that thinks in colours and takes one row at a time.
bool CImage::Recolor(NewDib target, const ColorPainter& painter) {
    // Made before the target is moved away; the move passes on the ownership, and the writer goes
    // on using the same pixels. If the target is a failed one, Paint returns before the writer is
    // used.
    const PixelWriter writer(target.view);
    return Replace(std::move(target), [&](const MutableDibView&, int first, int end) {
        for (int y = first; y < end; ++y) {
            painter(writer, y);
        }
    });
}
