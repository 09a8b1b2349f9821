#include "client/image_info_json.h"

#include <algorithm>

#include "client/browser_add_on_base.h"
#include "foundation/base64.h"
#include "foundation/json.h"
#include "foundation/log.h"
#include "foundation/string_utils.h"

namespace {

const char* Boolean(bool value) {
    return value ? "true" : "false";
}

std::string Quoted(const std::string& text) {
    return SerializeJson(text);
}

template <class Items, class Write>
std::string Joined(const Items& items, Write write) {
    std::vector<std::string> texts;
    for (const auto& item : items) {
        texts.push_back(write(item));
    }
    return JoinStrings(texts, ",");
}

std::string Integers(const auto& numbers) {
    return Joined(numbers, [](int32_t number) { return std::to_string(number); });
}

// Bytes from a scanner, which may or may not be text.
struct ScannedText {
    bool binary = false;
    std::string quoted;
};

ScannedText TextOrBase64(std::string_view bytes) {
    const bool printable = std::ranges::all_of(bytes, [](char c) { return c >= ' ' && c <= '~'; });
    return {!printable, Quoted(printable ? std::string(bytes) : Base64EncodeString(bytes))};
}

std::string DataJson(std::string_view bytes) {
    const ScannedText data = TextOrBase64(bytes);
    return FormatString(R"({"BINARY":%s,"VALUE":%s})", Boolean(data.binary), data.quoted.c_str());
}

std::string BarcodeJson(const SScannedBarcode& barcode) {
    const ScannedText text = TextOrBase64(barcode.text);
    return FormatString(R"({"TWEI_BARCODETYPE":%d,"TWEI_BARCODETEXTLENGTH":%d,"TWEI_BARCODEX":%d,"TWEI_BARCODEY":%d,)"
                        R"("TWEI_BARCODEROTATION":%d,"TWEI_BARCODECONFIDENCE":%d,"BINARY":%s,"TWEI_BARCODETEXT":%s})",
                        barcode.type, barcode.textLength, barcode.x, barcode.y, barcode.rotation, barcode.confidence,
                        Boolean(text.binary), text.quoted.c_str());
}

std::string ItemValueJson(const SExtInfoItem& item) {
    switch (item.kind) {
    case ExtInfoKind::Integers:
        if (item.integers.empty()) return "0";
        return item.integers.size() == 1 ? Integers(item.integers) : '[' + Integers(item.integers) + ']';
    case ExtInfoKind::Frame:
        return FormatString("[%f,%f,%f,%f]", item.frame.left, item.frame.top, item.frame.right, item.frame.bottom);
    case ExtInfoKind::Text:
    case ExtInfoKind::Failure: {
        const ScannedText text = TextOrBase64(FixedText(item.bytes));
        return FormatString(R"({"BINARY":%s,"Error":%s,"VALUE":%s})", Boolean(text.binary),
                            Boolean(item.kind == ExtInfoKind::Failure), text.quoted.c_str());
    }
    case ExtInfoKind::Data: break;
    }
    return DataJson(item.bytes);
}

std::string GenerateBarcodeInfoInJson(const SExtImageInfo& info) {
    return R"("barcode":[)" + Joined(info.barcodes, BarcodeJson) + ']';
}

std::string GenerateOtherInfoInJson(const SExtImageInfo& info) {
    std::vector<std::string> members;
    if (!info.magData.empty()) {
        members.push_back(FormatString(R"("TWEI_MAGTYPE":%d,"TWEI_MAGDATA":)", info.magType) + DataJson(info.magData));
    }
    for (const SExtInfoItem& item : info.others) {
        members.push_back(Quoted(item.name) + ':' + ItemValueJson(item));
    }
    return R"("others":{)" + JoinStrings(members, ",") + '}';
}

}  // namespace

int32_t WholeDpi(int32_t pelsPerMeter) {
    return pelsPerMeter > 0 ? DpiFromPelsPerMeter(pelsPerMeter) : 0;
}

SImageInfo ImageInfoOfHeader(const BITMAPINFOHEADER& header) {
    return {.xResolution = static_cast<float>(WholeDpi(header.biXPelsPerMeter)),
            .yResolution = static_cast<float>(WholeDpi(header.biYPelsPerMeter)),
            .imageWidth = header.biWidth,
            .imageLength = header.biHeight,
            .bitsPerPixel = static_cast<int16_t>(header.biBitCount),
            .pixelType = kPixelTypeFromHeader};
}

std::string GenerateImageInfoInJson(const SImageInfo& info, const SImageLayout& layout) {
    if (info.xResolution == 0) return "{}";

    std::string json =
        FormatString(R"({"XResolution":%f,"YResolution":%f,"ImageWidth":%d,"ImageLength":%d,"BitsPerPixel":%d)",
                     info.xResolution, info.yResolution, info.imageWidth, info.imageLength, info.bitsPerPixel);
    if (info.pixelType != kPixelTypeFromHeader) {
        json +=
            FormatString(R"(,"SamplesPerPixel":%d,"BitsPerSample":[%s],"Planar":%s,"PixelType":%d,"Compression":%d)",
                         info.samplesPerPixel, Integers(info.bitsPerSample).c_str(), Boolean(info.planar),
                         info.pixelType, info.compression);
    }
    if (layout.documentNumber != SImageLayout::kNoDocument) {
        json += FormatString(R"(,"ImageLayout":{"Frame":{"Left":%f,"Top":%f,"Right":%f,"Bottom":%f},)"
                             R"("DocumentNumber":%d,"PageNumber":%d,"FrameNumber":%d})",
                             layout.frame.left, layout.frame.top, layout.frame.right, layout.frame.bottom,
                             layout.documentNumber, layout.pageNumber, layout.frameNumber);
    }
    return json + '}';
}

std::string GenerateExtImageInfoInJson(const SExtImageInfo& info) {
    if (!info.valid) return "{}";
    return '{' + GenerateBarcodeInfoInJson(info) + ',' + GenerateOtherInfoInJson(info) + '}';
}

std::string CBrowserAddOnBase::GetImageInfoJson(int32_t imageId, uint32_t infoType) {
    std::string json = "{";
    if (imageId != kNoImage) json += FormatString(R"("imageId":%d,)", imageId);
    if (const std::string path = GetXferFileName(); !path.empty()) json += R"("path":)" + Quoted(path) + ',';

    LogDebug("to get image info, id:%d, type:%d", imageId, infoType);
    if (imageId != kNoImage && GetLastImageInfo().xResolution == 0) {
        const CCachedImagePtr image = GetCachedImage(imageId);
        const BITMAPINFOHEADER header = image ? image->GetImageHeader() : BITMAPINFOHEADER{};

        // It stays in the record, from where the page reads the properties of the last image.
        const std::scoped_lock lock(m_stateLock);
        m_ImageInfo = ImageInfoOfHeader(header);
        m_ImageLayout.documentNumber = SImageLayout::kNoDocument;
    }
    json += R"("imageInfo":)" + GenerateImageInfoInJson(GetLastImageInfo(), GetLastImageLayout());

    LogDebug("to get extended image info");
    return json + R"(,"extendedImageInfo":)" + GenerateExtImageInfoInJson(TakeExtImageInfo()) + '}';
}
