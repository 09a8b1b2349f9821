// Decoding and encoding single images. The TIFF operations are in codec_front_tiff.cpp.
#include "addons/codec_front.h"

#include <exception>

#include "addons/codec_call.h"
#include "imaging/dib.h"

namespace {

constexpr ErrorCode kNoModule = ErrorCode::ImageModuleLoadFailed;
constexpr uint64_t kReserved = 0;
constexpr int32_t kNoMemoryForCopy = 2;
constexpr uint32_t kBaselineJpeg = 1;

// What a decode that failed answers: an image too large to be had says so, any other failure is a file not read.
ErrorCode DecodingError(int32_t entryResult) {
    return entryResult == QVIMG_IMAGE_TOO_LARGE ? ErrorCode::ImageTooLarge : ErrorCode::ImageReadError;
}

int32_t NeverCancel() {
    return 0;
}

int32_t KeepOutput(void* sink, const void* data, uint64_t size) {
    GlobalBlock& block = *static_cast<GlobalBlock*>(sink);
    block = GlobalBlock::CopyOf(BytesAt(data, size));
    return block ? 0 : kNoMemoryForCopy;
}

int32_t KeepFirstPage(void* sink, const void* dib, uint64_t size, int32_t) {
    if (!dib) return -1;
    if (*static_cast<GlobalBlock*>(sink)) return 0;
    return KeepOutput(sink, dib, size) == 0 ? 0 : -1;
}

// The context of a decode's callbacks, which turns them into page events.
class PageRelay {
public:
    PageRelay(const PageHandler& handler, ImageFileType format) : m_handler(handler), m_sourceKind(ToInt(format)) {}

    static int32_t OnPageCount(void* context, int32_t count) {
        static_cast<PageRelay*>(context)->m_pageCount = count;
        return 0;
    }

    static int32_t OnPageImage(void* context, const void* dib, uint64_t size, int32_t index) {
        PageRelay& self = *static_cast<PageRelay*>(context);
        try {
            return self.Raise(BytesAt(dib, size), index);
        } catch (...) {
            self.m_exception = std::current_exception();
            return -1;
        }
    }

    // The operation's result, given the entry's. What the handler threw goes on from here, clear of the module.
    ErrorCode Finish(int32_t entryResult) const {
        if (m_exception) std::rethrow_exception(m_exception);
        if (m_lastPageResult != ErrorCode::Success) return m_lastPageResult;
        return entryResult == 0 ? ErrorCode::Success : DecodingError(entryResult);
    }

private:
    int32_t Raise(ByteView dib, int32_t index) {
        if (!m_handler) return 0;
        SPageRecord page{.dib = GlobalBlock::CopyOf(dib), .sourceKind = m_sourceKind};
        if (!page.dib) return kNoMemoryForCopy;
        m_handler(page, PageEventKind::DecodedPage);
        m_lastPageResult = page.result;
        if (page.result != ErrorCode::Success) return ToInt(page.result);

        SPageRecord progress{.total = m_pageCount, .index = index, .sourceKind = m_sourceKind};
        m_handler(progress, PageEventKind::Progress);
        return 0;
    }

    const PageHandler& m_handler;
    int32_t m_sourceKind;
    int32_t m_pageCount = 0;
    ErrorCode m_lastPageResult = ErrorCode::Success;
    std::exception_ptr m_exception;
};

AddOnResult<GlobalBlock> DecodedOrFailed(int32_t entryResult, GlobalBlock dib) {
    if (entryResult != 0) return {DecodingError(entryResult)};
    if (!dib) return {ErrorCode::ImageReadError};
    return {.value = std::move(dib)};
}

AddOnResult<GlobalBlock> ConvertRgba(const CodecEntries& entries, ByteView pixels, const RgbaFormat& format) {
    void* dib = nullptr;
    uint64_t size = 0;
    const int32_t result = entries.RGBAtoDIB(pixels.data(), pixels.size(), AllocateForModule, &dib, &size, format.width,
                                             format.height, format.bitDepth, format.xDpi, format.yDpi,
                                             /*rowPadding=*/0, /*topRowFirst=*/1, /*redFirst=*/1);
    return DecodedOrFailed(result, GlobalBlock::Adopt(dib));
}

// `encode` calls an entry with KeepOutput and the sink that it is given.
template <class Encode>
AddOnResult<GlobalBlock> Encoded(Encode encode) {
    GlobalBlock file;
    if (const int32_t result = encode(&file); result != 0) return {ErrorCode{result}};
    return {.value = std::move(file)};
}

}  // namespace

ErrorCode CImaging::LoadMultiImageFromMem(ByteView file) {
    Call call(*this);
    if (!call.Require(call->CanDecode(), "QVIMG_LoadMultiImageFromMem")) return kNoModule;
    if (m_format == ImageFileType::Undetected) m_format = DetectImageFormat(file);
    PageRelay relay(m_pageHandler, m_format);
    return relay.Finish(call->QVIMG_LoadMultiImageFromMem(file.data(), file.size(), &relay, PageRelay::OnPageCount,
                                                          PageRelay::OnPageImage, NeverCancel, &kReserved, LogFromCodec,
                                                          &call.lastError));
}

AddOnResult<GlobalBlock> CImaging::DecodeToDIB(ByteView file) {
    Call call(*this);
    if (!call.Require(call->CanDecode(), "QVIMG_LoadMultiImageFromMem")) return {kNoModule};
    if (m_format == ImageFileType::Undetected) m_format = DetectImageFormat(file);
    GlobalBlock dib;
    const auto ignoreCount = [](void*, int32_t) { return 0; };
    const int32_t result = call->QVIMG_LoadMultiImageFromMem(file.data(), file.size(), &dib, ignoreCount, KeepFirstPage,
                                                             NeverCancel, &kReserved, LogFromCodec, &call.lastError);
    return DecodedOrFailed(result, std::move(dib));
}

AddOnResult<GlobalBlock> CImaging::RGBAToDIB(ByteView pixels, const RgbaFormat& format) {
    Call call(*this);
    if (!call.Require(call->CanDecode(), "RGBAtoDIB")) return {kNoModule};
    return ConvertRgba(call.Entries(), pixels, format);
}

ErrorCode CImaging::RGBAToPages(ByteView pixels, const RgbaFormat& format) {
    Call call(*this);
    if (!call.Require(call->CanDecode(), "imgRFuncs")) return kNoModule;
    AddOnResult<GlobalBlock> dib = ConvertRgba(call.Entries(), pixels, format);
    if (!dib) return dib.code;
    SPageRecord page{.dib = std::move(dib.value), .sourceKind = ToInt(ImageFileType::Undetected)};
    if (m_pageHandler) m_pageHandler(page, PageEventKind::DecodedPage);
    return page.result;
}

AddOnResult<DibMetaData> CImaging::GetDIBMetaData(ByteView dib) {
    Call call(*this);
    if (!call.Require(call->QVIMG_GetDIBMetaData, "QVIMG_GetDIBMetaData.")) return {kNoModule};
    if (!DibView::Of(dib)) return {ErrorCode::BmpFormatError};  // the entry is not told the size

    DibMetaData data;
    uint8_t hasPalette = 0;
    uint8_t isTopDown = 0;
    uint32_t isGray = 0;
    const int32_t result =
        call->QVIMG_GetDIBMetaData(dib.data(), &data.width, &data.height, &data.bitDepth, &hasPalette, &isTopDown,
                                   &isGray, nullptr, LogFromCodec, &call.lastError);
    data.isGray = isGray != 0;
    return {ErrorCode{result}, data};
}

AddOnResult<GlobalBlock> CImaging::SaveDIBToBmp(ByteView dib, uint32_t bitDepth) {
    Call call(*this);
    const bool present = call->QVIMG_SaveDIBToBmp && (bitDepth == 0 || call->DIBChangeBitDepth);
    if (!call.Require(present, "QVIMG_SaveDIBToBmp.")) return {kNoModule};

    GlobalBlock converted;
    if (bitDepth != 0) {
        void* block = nullptr;
        uint64_t size = 0;
        const int32_t result =
            call->DIBChangeBitDepth(dib.data(), dib.size(), AllocateForModule, &block, &size, bitDepth, 0);
        converted = GlobalBlock::Adopt(block);
        if (result != 0) return {ErrorCode{result}};
        dib = converted;
    }
    return Encoded([&](void* sink) {
        return call->QVIMG_SaveDIBToBmp(dib.data(), dib.size(), sink, KeepOutput, LogFromCodec, &call.lastError);
    });
}

AddOnResult<GlobalBlock> CImaging::SaveDIBToJpeg(ByteView dib, uint32_t quality) {
    Call call(*this);
    if (!call.Require(call->QVIMG_SaveDIBToJpeg, "QVIMG_SaveDIBToJpeg.")) return {kNoModule};
    return Encoded([&](void* sink) {
        return call->QVIMG_SaveDIBToJpeg(dib.data(), dib.size(), quality, kBaselineJpeg, sink, KeepOutput, LogFromCodec,
                                         &call.lastError);
    });
}

AddOnResult<GlobalBlock> CImaging::SaveDIBToPng(ByteView dib, int32_t level) {
    Call call(*this);
    if (!call.Require(call->QVIMG_SaveDIBToPng, "QVIMG_SaveDIBToPng.")) return {kNoModule};
    return Encoded([&](void* sink) {
        return call->QVIMG_SaveDIBToPng(dib.data(), dib.size(), level, 0.0, sink, KeepOutput, LogFromCodec,
                                        &call.lastError);
    });
}
