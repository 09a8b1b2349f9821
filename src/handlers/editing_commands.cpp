// Changing an image's pixels, and the clipboard.
#include "client/twain_client.h"
#include "dispatch/command_rows.h"
#include "handlers/command_families.h"
#include "handlers/new_image_answer.h"

namespace {

// A command that takes an image and the left, top, right and bottom of a rectangle.
CommandRow RectMethod(std::string_view name, bool (CTwainClient::*operation)(int32_t, const RECT&)) {
    return Method(name, [operation](CTwainClient& client, int32_t image, LONG left, LONG top, LONG right, LONG bottom) {
        return (client.*operation)(image, {left, top, right, bottom});
    });
}

bool Rotate(CTwainClient& client, int32_t image, float angle, bool keepSize) {
    return client.Rotate(image, angle, keepSize);
}

bool RotateEx(CTwainClient& client, int32_t image, float angle, bool keepSize, uint16_t method) {
    return client.Rotate(image, angle, keepSize, method);
}

bool ChangeImageSize(CTwainClient& client, int32_t image, int32_t width, int32_t height, uint16_t method) {
    return client.ChangeImageSize(image, width, height, method);
}

bool SetDPI(CTwainClient& client, int32_t image, int32_t xDpi, int32_t yDpi, bool resample, int32_t method) {
    return client.SetDPI(image, xDpi, yDpi, resample, method);
}

bool ConvertToBW(CTwainClient& client, int32_t image, std::optional<int32_t> threshold) {
    constexpr int32_t kAutomatic = -1;
    return client.ConvertToBW(image, threshold.value_or(kAutomatic));
}

bool ChangeBitDepth(CTwainClient& client, int32_t image, uint16_t bits, bool quantize) {
    return client.ChangeBitDepth(image, bits, quantize);
}

bool AddText(CTwainClient& client, int32_t image, int32_t x, int32_t y, std::string_view text, COLORREF textColor,
             COLORREF boxColor, float corner, float opacity) {
    return client.AddText(image, x, y, text, {textColor, boxColor, corner, opacity});
}

bool CreateTextFont(CTwainClient& client, LONG height, LONG width, LONG escapement, LONG orientation, LONG weight,
                    BYTE italic, BYTE underline, BYTE strikeOut, BYTE charSet, BYTE outPrecision, BYTE clipPrecision,
                    BYTE quality, BYTE pitchAndFamily, std::string_view faceName) {
    const LOGFONTW font{height,    width,   escapement,   orientation,   weight,  italic,         underline,
                        strikeOut, charSet, outPrecision, clipPrecision, quality, pitchAndFamily, {}};
    return client.CreateTextFont(font, faceName);
}

// Despite its name it draws nothing: it is the blank test of a rectangle.
bool OverlayRectangle(CTwainClient& client, int32_t image, LONG left, LONG top, LONG right, LONG bottom, uint32_t mode,
                      float /*unused*/) {
    return client.IsBlankImageEx(image, {left, top, right, bottom}, static_cast<int>(mode));
}

Answer LoadDibFromClipboard(CommandCall& call, int32_t fileEventMask, std::optional<bool> detailed) {
    return BuildImageInfos(call, {fileEventMask, detailed.value_or(false)},
                           [&call] { return call.client.LoadDibFromClipboard(); });
}

}  // namespace

CommandFamily EditingCommands() {
    using Client = CTwainClient;
    static const CommandRow rows[] = {
        Method("RotateLeft", &Client::RotateLeft),
        Method("RotateRight", &Client::RotateRight),
        Method("Rotate", Rotate),
        Method("RotateEx", RotateEx),
        Method("Flip", &Client::Flip),
        Method("Mirror", &Client::Mirror),
        RectMethod("Crop", &Client::Crop),
        Method("ChangeImageSize", ChangeImageSize),
        Method("SetImageWidth", &Client::SetImageWidth),
        Method("SetDPI", SetDPI),

        Method("Invert", &Client::Invert),
        Method("ConvertToGrayScale", &Client::ConvertToGrayScale),
        Method("ConvertToBW", ConvertToBW),
        Method("ChangeBitDepth", ChangeBitDepth),
        Method("ChangeBrightness", &Client::ChangeBrightness),
        Method("ChangeContrast", &Client::ChangeContrast),

        RectMethod("Erase", &Client::Erase),
        Method("AddText", AddText),
        Method("CreateTextFont", CreateTextFont),
        Method("OverlayRectangle", OverlayRectangle),
        Property("BackgroundFillColor", &Client::GetBackgroundFillColor, &Client::SetBackgroundFillColor),
        IntProperty("AutoCropMethod", &Client::GetAutoCropMethod, &Client::SetAutoCropMethod),

        Method("CopyToClipboard", &Client::CopyToClipboard),
        Method("CutToClipboard", &Client::CutToClipboard),
        RectMethod("CropToClipboard", &Client::CropToClipboard),
        RectMethod("CutFrameToClipboard", &Client::CutFrameToClipboard),
        Method("LoadDibFromClipboard", LoadDibFromClipboard),
    };
    return rows;
}
