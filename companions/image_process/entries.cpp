/*
 * Exports image operations to C callers around a KVTImageProc handle, which owns one Leptonica
 * picture. InitFromDIB makes the handle, ConvertToBW and Perspective replace its picture, Save
 * copies the pixels out as BGRA, and Destroy ends it. The functions of operations.h throw on
 * failure, so they run inside RunGuarded with kFailed. ExsitTexture needs no handle and looks for
 * marks in a raster directly.
 */
#include <corvantis/image_process.h>

#include <algorithm>

#include "operations.h"
#include "raster/barrier.h"

struct KVTImageProc {
    UniquePix pix;
};

namespace {

constexpr int32_t kFailed = -1;
// Being 64 bits wide, this widens the whole product in Save: 4 * 40000 * 40000 is 6,400,000,000
// bytes, more than 32 bits hold.
constexpr uint64_t kBgraPixelSize = 4;

}  // namespace

KVTImageProc* KVTImageProc_InitFromDIB(void* dib) {
    KVTImageProc* image = nullptr;
    RunGuarded({}, kFailed,
               [&] { image = new KVTImageProc{PixFromDib(ViewRaster(dib, dib ? ::GlobalSize(dib) : 0))}; });
    return image;
}

void KVTImageProc_Destroy(KVTImageProc* image) {
    delete image;
}

int32_t KVTImageProc_ConvertToBW(KVTImageProc* image, const char* mode) {
    if (!image || !mode) return kFailed;
    // The handle takes the new picture only once the conversion has returned, so one that throws
    // leaves the old picture in place.
    return RunGuarded({}, kFailed, [&] { image->pix = ToBlackAndWhite(image->pix.get(), mode); });
}

int32_t KVTImageProc_Perspective(KVTImageProc* image, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3,
                                 int32_t y3, int32_t x4, int32_t y4) {
    if (!image) return kFailed;
    const auto at = [](double x, double y) { return Corner{x, y}; };
    return RunGuarded({}, kFailed, [&] {
        image->pix = CorrectPerspective(image->pix.get(), {at(x1, y1), at(x2, y2), at(x3, y3), at(x4, y4)});
    });
}

int32_t KVTImageProc_Save(KVTImageProc* image, ModuleAllocator allocate, void** pixels, uint64_t* size,
                          int32_t format) {
    if (!image || !allocate || !pixels || !size || format != KVTIMAGEPROC_FORMAT_BGRA) return kFailed;
    PIX* pix = image->pix.get();
    *size = kBgraPixelSize * pixGetWidth(pix) * pixGetHeight(pix);
    if (allocate(pixels, *size) != 0) return kFailed;
    CopyAsBgra(pix, static_cast<uint8_t*>(*pixels));
    return 0;
}

int32_t KVTImageProc_GetWidth(KVTImageProc* image, uint32_t* width) {
    if (!image || !width) return kFailed;
    *width = pixGetWidth(image->pix.get());
    return 0;
}

int32_t KVTImageProc_GetHeight(KVTImageProc* image, uint32_t* height) {
    if (!image || !height) return kFailed;
    *height = pixGetHeight(image->pix.get());
    return 0;
}

int32_t ExsitTexture(const void* dib, uint64_t size, uint32_t maxMarkHeight, uint32_t minMarkHeight) {
    // Stays true when the work throws before its assignment, so an unreadable raster counts as
    // marked.
    bool marked = true;
    RunGuarded({}, kFailed, [&] {
        // The two heights may come in either order.
        const auto [lowest, highest] = std::minmax(minMarkHeight, maxMarkHeight);
        marked = HasMarks(GrayPixFromDib(ViewRaster(dib, size)).get(), lowest, highest);
    });
    return marked;
}
