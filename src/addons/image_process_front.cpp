/*
 * Runs single operations of the image-processing module and returns converted pages as new DIBs.
 * Both conversions check the module's entries and then go through Process, which makes a module
 * image from the source, applies the operation and has FetchResult copy the pixels out behind a
 * fresh header. HasTexture needs no module image and hands the bytes straight to one entry. Each
 * call builds its own Entries record, which keeps the module loaded until the call is done.
 */
#include "addons/image_process_front.h"

#include <corvantis/image_process.h>

#include <cstring>
#include <tuple>

#include "addons/module_entry.h"
#include "foundation/log.h"
#include "foundation/scope_exit.h"

namespace {

constexpr char kMissingEntryText[] = "Failed to GetProcAddress in ConvertToBW.";  // for both conversions
constexpr uint64_t kBgraPixelSize = 4;

struct Entries {
    ModuleUse module;
    MODULE_ENTRY(KVTImageProc_InitFromDIB);
    MODULE_ENTRY(KVTImageProc_Destroy);
    MODULE_ENTRY(KVTImageProc_ConvertToBW);
    MODULE_ENTRY(KVTImageProc_Save);
    MODULE_ENTRY(KVTImageProc_GetWidth);
    MODULE_ENTRY(KVTImageProc_GetHeight);
    MODULE_ENTRY(KVTImageProc_Perspective);
    // The member's name is also the string by which the entry is looked up, so it must be spelled
    // as the module exports it.
    MODULE_ENTRY(ExsitTexture);

    // Perspective and ExsitTexture are left out because their callers test them: a module without
    // them can still convert to black and white.
    bool CanConvert() const {
        return KVTImageProc_InitFromDIB && KVTImageProc_Destroy && KVTImageProc_ConvertToBW && KVTImageProc_Save &&
               KVTImageProc_GetWidth && KVTImageProc_GetHeight;
    }
};

// The module's current image behind a DIB header; empty on failure.
GlobalBlock FetchResult(const Entries& entries, KVTImageProc* image, const BITMAPINFOHEADER& source) {
    void* block = nullptr;
    uint64_t reportedSize = 0;
    const int32_t saved =
        entries.KVTImageProc_Save(image, AllocateForModule, &block, &reportedSize, KVTIMAGEPROC_FORMAT_BGRA);
    // Adopted before the code is checked, so the block has an owner on the failing paths too.
    const GlobalBlock pixels = GlobalBlock::Adopt(block);
    uint32_t width = 0;
    uint32_t height = 0;
    if (saved != 0 || entries.KVTImageProc_GetWidth(image, &width) != 0 ||
        entries.KVTImageProc_GetHeight(image, &height) != 0) {
        return {};
    }
    // Widened first, since 65536 x 65536 would come to 0 in 32 bits.
    const uint64_t pixelCount = uint64_t{width} * height;
    // The module's width and height are not believed beyond the bytes it delivered: 100 x 50
    // pixels need a block of at least 20000 bytes. Dividing the size, rather than multiplying the
    // count, cannot overflow.
    if (pixelCount == 0 || pixelCount > pixels.size() / kBgraPixelSize) return {};

    // The rows are copied in the module's order under a positive height, which means bottom row
    // first in a DIB. That is why the caller has to flip the result.
    const BITMAPINFOHEADER header{.biSize = sizeof header,
                                  .biWidth = static_cast<LONG>(width),
                                  .biHeight = static_cast<LONG>(height),
                                  .biPlanes = 1,
                                  .biBitCount = 32,
                                  .biXPelsPerMeter = source.biXPelsPerMeter,
                                  .biYPelsPerMeter = source.biYPelsPerMeter};
    GlobalBlock dib = GlobalBlock::Allocate(sizeof header + pixelCount * kBgraPixelSize);
    if (!dib) return {};
    std::memcpy(dib.data(), &header, sizeof header);
    std::memcpy(dib.data() + sizeof header, pixels.data(), pixelCount * kBgraPixelSize);
    return dib;
}

// `operation` calls one entry on the handle that it is given.
template <class Operation>
AddOnResult<GlobalBlock> Process(const Entries& entries, const GlobalBlock& dib, Operation operation) {
    const auto header = ValueAt<BITMAPINFOHEADER>(dib);
    KVTImageProc* image = header ? entries.KVTImageProc_InitFromDIB(dib.get()) : nullptr;
    if (!image) return {kImageProcessFailed};
    // Also covers the failing returns below, and runs only after FetchResult has read the image.
    const ScopeExit destroy([&] { entries.KVTImageProc_Destroy(image); });

    if (operation(image) != 0) return {kImageProcessFailed};
    GlobalBlock result = FetchResult(entries, image, *header);
    if (!result) return {kImageProcessFailed};
    return {.value = std::move(result)};
}

}  // namespace

AddOnResult<GlobalBlock> CImageProcessAddOn::ConvertToBW(const GlobalBlock& dib, const std::string& mode) {
    const LoadedAddOn module = LoadAddOnModule();
    const Entries entries{module.handle};
    if (!entries.CanConvert()) {
        LogTrace("Load Dll %s func Failed, the last error is %d\r\n", module.path.c_str(),
                 static_cast<int>(::GetLastError()));
        SetErrorString(kMissingEntryText);
        return {ErrorCode::ImageProcessModuleLoadFailed};
    }
    return Process(entries, dib,
                   [&](KVTImageProc* image) { return entries.KVTImageProc_ConvertToBW(image, mode.c_str()); });
}

AddOnResult<GlobalBlock> CImageProcessAddOn::Perspective(const GlobalBlock& dib, const Quadrilateral& corners) {
    const Entries entries{LoadAddOnModule().handle};
    if (!entries.CanConvert() || !entries.KVTImageProc_Perspective) {
        LogMissingEntry();
        SetErrorString(kMissingEntryText);
        return {ErrorCode::ImageProcessModuleLoadFailed};
    }
    return Process(entries, dib, [&](KVTImageProc* image) {
        // Spreads the eight numbers into separate arguments, so the order within Quadrilateral is
        // the order in which the entry receives them.
        return std::apply([&](auto... values) { return entries.KVTImageProc_Perspective(image, values...); }, corners);
    });
}

std::optional<bool> CImageProcessAddOn::HasTexture(ByteView dib, uint32_t maxMarkHeight, uint32_t minMarkHeight) {
    const LoadedAddOn module = LoadAddOnModule();
    if (!module.handle) LogTrace("Load Dll %s Failed", module.path.c_str());
    const Entries entries{module.handle};
    // A module that did not load leaves this entry null as well, so one test covers both cases.
    if (!entries.ExsitTexture) return std::nullopt;
    // Only the low byte of the answer is defined.
    return static_cast<uint8_t>(entries.ExsitTexture(dib.data(), dib.size(), maxMarkHeight, minMarkHeight)) != 0;
}
