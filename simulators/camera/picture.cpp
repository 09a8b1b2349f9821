/*
 * Paints the test scene straight into a new DIB. PaintPicture lays out bars, floor and square in
 * the coordinates of the unturned scene; Fill turns each rectangle through Place and adjusts its
 * colour before writing pixels. So rotation, brightness and contrast need no second pass over the
 * picture.
 */
#include "picture.h"

#include <corvantis/webcam.h>

#include <algorithm>
#include <array>
#include <new>

namespace {

constexpr int kMiddleGray = 128;
constexpr int kPixelsPerFrame = 4;

// As blue, green and red.
constexpr std::array<RgbQuad, 8> kBars = {
    {{255, 255, 255}, {0, 255, 255}, {255, 255, 0}, {0, 255, 0}, {255, 0, 255}, {0, 0, 255}, {255, 0, 0}, {0, 0, 0}}};
constexpr RgbQuad kFloor = {kMiddleGray, kMiddleGray, kMiddleGray};
constexpr RgbQuad kSquare = {0, 140, 255};

RgbQuad Adjust(RgbQuad color, const PictureSettings& settings) {
    const auto adjust = [&](int channel) {
        // Multiplies before dividing, to keep the fraction. With contrast 200 and brightness 10,
        // channel 100 becomes 128 - 56 = 72, then 82; contrast 0 makes every channel 128 before
        // brightness is added.
        const int stretched = kMiddleGray + (channel - kMiddleGray) * settings.contrastPercent / 100;
        return static_cast<uint8_t>(std::clamp(stretched + settings.brightness, 0, 255));
    };
    return {adjust(color.blue), adjust(color.green), adjust(color.red)};
}

bool IsQuarterTurn(int32_t rotateMode) {
    return rotateMode == WEBCAM_ROTATE_RIGHT || rotateMode == WEBCAM_ROTATE_LEFT;
}

// Where a point of the scene, counted from its top left, lies in the picture. Points are the corners between pixels.
POINT Place(POINT point, const PictureSettings& settings) {
    // With corners, the far edge maps exactly to 0. In a 640 x 480 scene turned right, (0, 0) goes
    // to (480, 0) and (640, 480) to (0, 640).
    const LONG fromRight = settings.size.width - point.x;
    const LONG fromBottom = settings.size.height - point.y;
    switch (settings.rotateMode) {
    case WEBCAM_ROTATE_RIGHT: return {fromBottom, point.x};
    case WEBCAM_ROTATE_HALF: return {fromRight, fromBottom};
    case WEBCAM_ROTATE_LEFT: return {point.y, fromRight};
    case WEBCAM_FLIP: return {point.x, fromBottom};
    case WEBCAM_MIRROR: return {fromRight, point.y};
    default: return point;
    }
}

void Fill(const MutableDibView& picture, const RECT& area, RgbQuad color, const PictureSettings& settings) {
    const POINT from = Place({area.left, area.top}, settings);
    const POINT to = Place({area.right, area.bottom}, settings);
    // Turning can swap the corners, so they are put in order again. minmax returns references,
    // which is why from and to have to be named variables.
    const auto [left, right] = std::minmax(from.x, to.x);
    const auto [top, bottom] = std::minmax(from.y, to.y);
    const RgbQuad adjusted = Adjust(color, settings);
    for (int y = top; y < bottom; ++y) {
        uint8_t* row = picture.RowFromTop(y);
        for (int x = left; x < right; ++x)
            WriteBgr(row, x, adjusted);
    }
}

}  // namespace

NewDib PaintPicture(const PictureSettings& settings, uint32_t frameNumber) {
    const auto [width, height] = settings.size;
    // A quarter turn swaps the sides of the DIB, while the layout below keeps the unturned width
    // and height.
    const bool turned = IsQuarterTurn(settings.rotateMode);
    const int32_t resolution = PelsPerMeterFromDpi(kDefaultDpi);
    NewDib picture = AllocateDib({.width = turned ? height : width,
                                  .height = turned ? width : height,
                                  .xPelsPerMeter = resolution,
                                  .yPelsPerMeter = resolution},
                                 DibPixels::Unset);
    if (!picture) throw std::bad_alloc();

    const int horizon = height * 2 / 3;
    const int bars = static_cast<int>(kBars.size());
    for (int bar = 0; bar < bars; ++bar) {
        // Each edge is computed from the full width, so the bars meet without gaps even when it is
        // not divisible by eight. Together with the floor they cover the whole picture, which is
        // why the pixels may start unset.
        Fill(picture.view, {width * bar / bars, 0, width * (bar + 1) / bars, horizon}, kBars[bar], settings);
    }
    Fill(picture.view, {0, horizon, width, height}, kFloor, settings);

    const int side = height / 6;
    // For 640 x 480, the side is 80 and the square has 560 positions: at 4 pixels a frame, it is
    // back at the left edge after 140 frames.
    const int left = static_cast<int>(frameNumber * kPixelsPerFrame % (width - side));
    // Painted last, since it lies on the floor.
    Fill(picture.view, {left, horizon, left + side, horizon + side}, kSquare, settings);
    return picture;
}
