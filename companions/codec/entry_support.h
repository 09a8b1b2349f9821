// What the image entries have in common. Failures throw ModuleError with a code of <corvantis/codec.h>.
#pragma once

#include <corvantis/codec.h>

#include "raster/barrier.h"
#include "raster/byte_store.h"
#include "raster/formats.h"
#include "raster/raster.h"

inline void RequireArgument(bool valid) {
    if (!valid) throw ModuleError(QVIMG_INVALID_ARGUMENT, "invalid argument");
}

// For the entries that decode: an image too large to be had answers QVIMG_IMAGE_TOO_LARGE in any format, and the rest
// as RunGuarded.
template <class Body>
int32_t RunDecoding(const FailureReport& report, int32_t fallbackCode, Body&& body) noexcept {
    return RunGuarded(report, fallbackCode, [&] {
        try {
            body();
        } catch (const RasterTooLarge& error) {
            throw ModuleError(QVIMG_IMAGE_TOO_LARGE, error.what());
        }
    });
}

// Ends the entry with a callback's answer unless that is 0.
inline void ObeyCallback(int32_t answer) {
    if (answer != 0) throw ModuleError(answer, "stopped by the caller");
}

inline ByteView ArgumentBytes(const void* data, uint64_t size) {
    RequireArgument(data || size == 0);
    return {static_cast<const uint8_t*>(data), size};
}

inline DibView ArgumentDib(const void* dib, uint64_t size) {
    const auto view = DibView::Of(ArgumentBytes(dib, size));
    if (!view) throw ModuleError(QVIMG_INVALID_DIB, "not a valid DIB");
    return *view;
}

inline void Deliver(ByteView bytes, void* sink, QVIMG_OutputCallback output) {
    RequireArgument(output);
    ObeyCallback(output(sink, bytes.data(), bytes.size()));
}
