// What the virtual cameras see: eight colour bars, from white to black, over a grey floor on which a square moves.
#pragma once

#include <cstdint>

#include "imaging/dib.h"
#include "models.h"

struct PictureSettings {
    FrameSize size;  // before it is turned
    int32_t rotateMode;
    int brightness;       // added to every channel
    int contrastPercent;  // around middle grey
};

// Of 24 bits. Throws when memory runs out.
NewDib PaintPicture(const PictureSettings& settings, uint32_t frameNumber);
