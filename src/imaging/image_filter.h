// Two questions about a scanned page: how far is it tilted, and is it blank? The DIB is only read.
#pragma once

#include "imaging/image.h"

struct BlankTest {
    uint32_t threshold = 128;  // grey levels up to this one are ink
    float maxValue = 0;        // the page is blank up to this measure, 0 to 100
    // Counted from the top of the picture, and used in mode 1, where an empty one holds no ink and -1 reaches to the
    // edge. With `shrink`, four negative values are margins.
    RECT rect = kWholeImage;
    int mode = 0;         // 0: the whole page; 1: the rectangle; above 1: with `shrink`, the copy's width in percent
    bool shrink = false;  // measure an averaged copy, 200 pixels wide unless the mode says otherwise
};

struct BlankVerdict {
    bool blank = false;
    double value = 0;  // the measure, 0 to 100
};

class CImageFilter {
public:
    // Degrees by which the content of the rectangle (counted from the top) rises to the right: CImage::Rotate by the
    // same angle straightens it. A rectangle outside the picture means all of it. 0 when no lines stand out, as on a
    // blank sheet or a photograph.
    double GetSkewAngle(ByteView dib, const RECT& pageRect = kWholeImage);

    // A page that could not be measured is never blank: GetErrorCode() says why.
    BlankVerdict IsBlankImage(ByteView dib, const BlankTest& test);

    ImageError GetErrorCode() const { return m_error; }

private:
    ImageError m_error = ImageError::None;
};
