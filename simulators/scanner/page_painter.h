// Draws the pages that the scanner "sees". What all pages share is drawn once, so a further page costs only its
// heading.
#pragma once

#include <corvantis/twain.h>

#include "container.h"
#include "imaging/dib.h"

constexpr int BitDepthOf(int pixelType) {
    if (pixelType == TWPT_BW) return 1;
    return pixelType == TWPT_RGB ? 24 : 8;
}

struct SPageFormat {
    Frame area;  // in inches
    int xResolution;
    int yResolution;
    int pixelType;
    int noiseBits;  // how many low bits of each sample are random

    DibFormat Dib() const;
    bool operator==(const SPageFormat&) const = default;
};

struct SPage {
    int number;  // from 1, in the order of feeding
    int sheet;
    bool back;
    bool blank;
};

class CPagePainter {
public:
    // The page is good until the next call. Throws std::bad_alloc.
    const NewDib& Paint(const SPageFormat& format, const SPage& page);

private:
    SPageFormat m_format = {};
    NewDib m_printed;
    NewDib m_blank;
};
