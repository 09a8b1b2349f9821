/*
 * Fills in the TW_INFO entries of a DAT_EXTIMAGEINFO request in place. Answer picks the source of
 * a value by InfoID: the script for barcodes and magnetic data, the page for its numbers and side,
 * the scan area for the frame. A single number is stored in Item itself, while texts, frames and
 * lists go into a block that Item refers to.
 */
#include "extended_info.h"

#include "reply.h"

namespace {

void SetBlock(TW_INFO& info, TW_UINT16 itemType, size_t count, ByteView bytes) {
    info.ItemType = itemType;
    info.NumItems = static_cast<TW_UINT16>(count);
    info.ReturnCode = count > 0 ? TWRC_SUCCESS : TWRC_DATANOTAVAILABLE;
    // Without a value no block is made, and Item is 0 next to TWRC_DATANOTAVAILABLE.
    info.Item = count > 0 ? reinterpret_cast<TW_UINTPTR>(HandOver(bytes)) : 0;
}

void SetNumber(TW_INFO& info, TW_UINT16 itemType, size_t number) {
    info = {info.InfoID, itemType, 1, TWRC_SUCCESS, number};
}

void SetText(TW_INFO& info, std::string text) {
    // Has to come before the resize, after which the text is never empty.
    const size_t count = text.empty() ? 0 : 1;
    text.resize(sizeof(TW_STR255));
    SetBlock(info, TWTY_STR255, count, AsBytes(text));
}

size_t BarcodeValue(TW_UINT16 id, size_t index, const std::string& text) {
    switch (id) {
    case TWEI_BARCODETYPE: return TWBT_CODE128;
    case TWEI_BARCODETEXTLENGTH: return text.size();
    case TWEI_BARCODEX: return 100;
    case TWEI_BARCODEY: return 200 * (index + 1);
    case TWEI_BARCODECONFIDENCE: return 100;
    // TWEI_BARCODEROTATION ends up here, and is 0 for every barcode.
    default: return 0;
    }
}

// As the standard has it: every entry carries the values of all barcodes, and the texts lie back to back.
void AnswerBarcodes(TW_INFO& info, const std::vector<std::string>& barcodes) {
    if (info.InfoID != TWEI_BARCODETEXT && barcodes.size() == 1) {
        return SetNumber(info, TWTY_UINT32, BarcodeValue(info.InfoID, 0, barcodes.front()));
    }
    // Two barcodes with texts of 3 and 5 characters give a block of two 32-bit numbers for the
    // lengths, and one of 8 bytes for the texts. No separator is written, so a reader needs the
    // lengths to split them. Even a lone text goes into a block.
    std::string bytes;
    for (size_t i = 0; i < barcodes.size(); ++i) {
        const auto value = static_cast<TW_UINT32>(BarcodeValue(info.InfoID, i, barcodes[i]));
        bytes += info.InfoID == TWEI_BARCODETEXT ? std::string_view(barcodes[i]) : AsText(BytesOf(value));
    }
    SetBlock(info, info.InfoID == TWEI_BARCODETEXT ? TWTY_HANDLE : TWTY_UINT32, barcodes.size(), AsBytes(bytes));
}

void Answer(TW_INFO& info, const SScript& script, const SPage& page, const Frame& area) {
    switch (info.InfoID) {
    case TWEI_BARCODECOUNT: return SetNumber(info, TWTY_UINT32, script.barcodes.size());
    case TWEI_BARCODETYPE:
    case TWEI_BARCODETEXTLENGTH:
    case TWEI_BARCODETEXT:
    case TWEI_BARCODEX:
    case TWEI_BARCODEY:
    case TWEI_BARCODEROTATION:
    case TWEI_BARCODECONFIDENCE: return AnswerBarcodes(info, script.barcodes);
    case TWEI_MAGTYPE: return SetNumber(info, TWTY_UINT16, script.magneticData.empty() ? TWMD_INVALID : TWMD_MICR);
    case TWEI_MAGDATA: return SetText(info, script.magneticData);
    case TWEI_DOCUMENTNUMBER: return SetNumber(info, TWTY_UINT32, page.sheet);
    case TWEI_PAGENUMBER: return SetNumber(info, TWTY_UINT32, page.number);
    case TWEI_PAGESIDE: return SetNumber(info, TWTY_UINT16, page.back ? TWCS_BOTTOM : TWCS_TOP);
    case TWEI_FRAME: return SetBlock(info, TWTY_FRAME, 1, BytesOf(ToTwain(area)));
    case TWEI_CAMERA: return SetText(info, page.back ? "/Camera_Bottom" : "/Camera_Top");
    default: info.ReturnCode = TWRC_INFONOTSUPPORTED;
    }
}

}  // namespace

void AnswerExtendedInfo(TW_EXTIMAGEINFO& request, const SScript& script, const SPage& page, const Frame& area) {
    // TW_EXTIMAGEINFO declares one entry, but NumInfos of them lie in a row, so the application
    // must have allocated that many.
    auto* infos = reinterpret_cast<TW_INFO*>(reinterpret_cast<uint8_t*>(&request) + offsetof(TW_EXTIMAGEINFO, Info));
    for (TW_INFO& info : std::span(infos, request.NumInfos)) {
        Answer(info, script, page, area);
    }
}
