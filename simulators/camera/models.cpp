/*
 * Builds the fixed list of cameras with their formats, rates and adjustable properties. Small
 * helpers make the manual, automatic and lacking properties, and AllCameraModels puts them
 * together.
 */
#include "models.h"

namespace {

// The current value starts at the default, and the step counts from the minimum.
SWebcamProperty Manual(int32_t minimum, int32_t maximum, int32_t defaultValue, int32_t step = 1) {
    return {.defaultValue = defaultValue,
            .minimum = minimum,
            .maximum = maximum,
            .step = step,
            .mode = SWebcamProperty::Mode::Manual,
            .current = defaultValue,
            .valid = true};
}

SWebcamProperty Automatic(int32_t minimum, int32_t maximum, int32_t defaultValue, int32_t step = 1) {
    SWebcamProperty property = Manual(minimum, maximum, defaultValue, step);
    property.mode = SWebcamProperty::Mode::Automatic;
    return property;
}

// Carries only the text with which SetProperty refuses a change; no range or step is given here.
SWebcamProperty Lacking(const std::string& name) {
    return {.errorText = "The camera cannot adjust its " + name + "."};
}

// The builds that tests put in place of one another tell themselves apart by the width of this picture.
#ifdef CAMERA_VERSION
constexpr FrameSize kFirstResolution = {160 * CAMERA_VERSION, 120};
#else
// The usual width. With CAMERA_VERSION 2, it would be 160 * 2 = 320, at a height of 120.
constexpr FrameSize kFirstResolution = {640, 480};
#endif

}  // namespace

// Returns a new list on each call, so it also serves as the untouched defaults after an open
// camera has been adjusted. Requests address properties by position, so their order matters;
// brightness and contrast must come first in every model, because painting reads them at
// kBrightness and kContrast.
std::vector<CameraModel> AllCameraModels() {
    return {
        {.name = "Virtual Camera",
         .mediaTypes = {"RGB24", kJpegMediaType},
         .resolutions = {kFirstResolution, {320, 240}, {1280, 720}},
         .frameRates = {30, 15, 5},
         .videoProperties = {/*brightness*/ Manual(-64, 64, 0),
                             /*contrast*/ Manual(0, 200, 100),
                             /*hue*/ Manual(-40, 40, 0),
                             /*saturation*/ Manual(0, 128, 64),
                             /*sharpness*/ Manual(0, 6, 3),
                             /*gamma*/ Manual(72, 500, 100), Lacking("colour mode"),
                             /*white balance*/ Automatic(2800, 6500, 4600, 10),
                             /*backlight compensation*/ Manual(0, 2, 1), Lacking("gain")},
         .cameraControls = {/*pan*/ Manual(-10, 10, 0),
                            /*tilt*/ Manual(-10, 10, 0), Lacking("roll"),
                            /*zoom*/ Manual(100, 400, 100, 10),
                            /*exposure*/ Automatic(-11, -2, -6), Lacking("iris"),
                            /*focus*/ Automatic(0, 250, 0, 5)}},
        {.name = "Virtual Document Camera",
         .mediaTypes = {kJpegMediaType},
         .resolutions = {{1600, 1200}, {800, 600}},
         .frameRates = {10, 5},
         .videoProperties = {/*brightness*/ Automatic(-64, 64, 0), /*contrast*/ Manual(0, 200, 100)},
         .cameraControls = {}},
    };
}
