// Leptonica's images, owned. Failures throw.
#pragma once

#include <leptonica/allheaders.h>

#include "foundation/handles.h"
#include "raster/raster.h"

// Leptonica's destructors take the address of the pointer.
template <class T, void (*Destroy)(T**)>
void DestroyByAddress(T* object) {
    Destroy(&object);
}

template <class T, void (*Destroy)(T**)>
using UniqueLeptonica = UniqueResource<T*, DestroyByAddress<T, Destroy>>;

using UniquePix = UniqueLeptonica<PIX, pixDestroy>;

// Takes over the result of one of Leptonica's operations, which is null when that failed.
UniquePix Own(PIX* pix);

// 8 bits for a grey image, else 32.
UniquePix PixFromDib(const DibView& image);
UniquePix GrayPixFromDib(const DibView& image);

// Four bytes a pixel (blue, green, red, 255), the top row first. The image has 8 or 32 bits.
void CopyAsBgra(PIX* pix, uint8_t* out);
