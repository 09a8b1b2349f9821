/*
 * Works out where an image goes on a sheet and sends it to a printer through GDI. PrintSheet joins
 * the two: it opens a sheet, places the image by its header and the device's measurements,
 * stretches the pixels there and closes the sheet. The caller must have started a document before,
 * and has to end or abort it afterwards.
 */
#include "imaging/editing/printer.h"

#include <algorithm>

#include "imaging/dib.h"

namespace {

int64_t SizeOnDevice(int pixels, int32_t pelsPerMeter, int deviceDpi) {
    const int dpi = DpiFromPelsPerMeter(pelsPerMeter);
    // 1700 pixels at 200 dpi on a 600 dpi device become 1700 * 600 / 200 = 5100. The product is
    // formed in 64 bits because it can exceed an int; the sign is dropped because a top-down DIB
    // has a negative height, and a missing resolution falls back to the default.
    return std::abs(int64_t{pixels}) * deviceDpi / (dpi != 0 ? dpi : kDefaultDpi);
}

float ScaleToFit(int64_t size, int room) {
    // A size of 10200 in a room of 5100 gives 0.5. The test for zero keeps an empty size on an
    // empty sheet from being divided.
    return size < room || size == 0 ? 1 : static_cast<float>(room) / static_cast<float>(size);
}

}  // namespace

SheetPlacement PlaceOnSheet(const BITMAPINFOHEADER& image, const Sheet& sheet) {
    const int64_t trueWidth = SizeOnDevice(image.biWidth, image.biXPelsPerMeter, sheet.xDpi);
    const int64_t trueHeight = SizeOnDevice(image.biHeight, image.biYPelsPerMeter, sheet.yDpi);
    // Both sides take the smaller scale, which keeps the proportions. A 10200 x 6600 image on a
    // 5100 x 6600 sheet has scales 0.5 and 1, so it becomes 5100 x 3300 at left 0 and top 1650.
    const float scale = std::min(ScaleToFit(trueWidth, sheet.width), ScaleToFit(trueHeight, sheet.height));
    const auto width = static_cast<int>(static_cast<float>(trueWidth) * scale);
    const auto height = static_cast<int>(static_cast<float>(trueHeight) * scale);
    return {(sheet.width - width) / 2, (sheet.height - height) / 2, width, height};
}

bool Printer::PrintSheet(const DibView& image) {
    if (!StartSheet()) return false;

    const SheetPlacement place = PlaceOnSheet(image.Header(), GetSheet());
    // A very long, thin image can shrink to a width of 0; its sheet then comes out blank and the
    // job goes on.
    if (place.width > 0 && place.height > 0) {
        ::SetStretchBltMode(Dc(), COLORONCOLOR);
        const int rows = ::StretchDIBits(
            Dc(), place.left, place.top, place.width, place.height, 0, 0, image.Width(), image.Height(),
            image.Bits().data(), reinterpret_cast<const BITMAPINFO*>(image.Bytes().data()), DIB_RGB_COLORS, SRCCOPY);
        // The sheet stays open on this path, and CPrint answers the failure by aborting the whole
        // document.
        if (rows == 0 || static_cast<DWORD>(rows) == GDI_ERROR) return false;
    }
    return EndSheet();
}

bool Printer::StartDocument(const wchar_t* name) {
    DOCINFOW document{};
    document.cbSize = sizeof document;
    document.lpszDocName = name;
    // StartDocW returns a positive job number on success.
    return ::StartDocW(Dc(), &document) > 0;
}

bool Printer::EndDocument() {
    return ::EndDoc(Dc()) > 0;
}

void Printer::AbortDocument() {
    ::AbortDoc(Dc());
}

Sheet Printer::GetSheet() const {
    return {::GetDeviceCaps(Dc(), HORZRES), ::GetDeviceCaps(Dc(), VERTRES), ::GetDeviceCaps(Dc(), LOGPIXELSX),
            ::GetDeviceCaps(Dc(), LOGPIXELSY)};
}

bool Printer::StartSheet() {
    return ::StartPage(Dc()) > 0;
}

bool Printer::EndSheet() {
    return ::EndPage(Dc()) > 0;
}
