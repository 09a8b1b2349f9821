// What the virtual cameras offer. The first entry of each list is the default.
#pragma once

#include <string>
#include <vector>

#include "addons/webcam_records.h"

struct FrameSize {
    int width;
    int height;
};

inline constexpr char kJpegMediaType[] = "MJPG";

// The video properties that show in the picture.
inline constexpr size_t kBrightness = 0;
inline constexpr size_t kContrast = 1;

struct CameraModel {
    std::string name;
    std::vector<std::string> mediaTypes;
    std::vector<FrameSize> resolutions;
    std::vector<uint32_t> frameRates;
    // A property can be automatic if it starts so.
    std::vector<SWebcamProperty> videoProperties;
    std::vector<SWebcamProperty> cameraControls;
};

std::vector<CameraModel> AllCameraModels();
