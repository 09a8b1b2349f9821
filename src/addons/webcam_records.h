// What the service and the webcam module tell each other. Each record follows a copy header with the webcam flag.
// The fields that are called the module's mean nothing to the library, which only carries them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/error_code.h"
#include "foundation/record_fields.h"
#include "twain/member_id.h"

inline constexpr int32_t kNoWebcamIndex = -1;

// A video property or a camera control.
struct SWebcamProperty {
    enum class Mode : int32_t { Automatic = 1, Manual = 2 };

    int32_t defaultValue = 0;
    int32_t minimum = 0;
    int32_t maximum = 0;
    int32_t step = 0;
    Mode mode{};
    int32_t current = 0;
    bool valid = false;
    std::string errorText = {};  // why it is not valid

    bool IsAutomatic() const { return mode == Mode::Automatic; }

    static bool Fields(auto& io, auto& self) {
        return io(self.defaultValue, self.minimum, self.maximum, self.step, self.mode, self.current,
                  fields::As<int32_t>(self.valid), self.errorText);
    }
};

template <class T>
struct SWebcamChoice {
    std::vector<T> offered = {};
    T current = {};

    static bool Fields(auto& io, auto& self) { return io(self.offered, self.current); }
};

struct SWebcamRequest {
    MemberId member{};
    // Positions in the lists of the reply.
    int32_t wantedSource = kNoWebcamIndex;
    int32_t wantedMediaType = kNoWebcamIndex;
    int32_t wantedResolution = kNoWebcamIndex;
    int32_t wantedFrameRate = kNoWebcamIndex;
    int32_t rotateMode = 0;
    bool showUI = false;
    bool option = false;  // the module's
    int32_t propertyIndex = kNoWebcamIndex;
    SWebcamProperty property;
    uint64_t enableArgument = 0;  // the module's, as is the next
    uint32_t playValue = 0;
    std::string command;
    std::string modulePath;  // a custom name for the module

    static bool Fields(auto& io, auto& self) {
        return io(self.member, self.wantedSource, self.wantedMediaType, self.wantedResolution, self.wantedFrameRate,
                  self.rotateMode, self.showUI, self.option, self.propertyIndex, self.property) &&
               (self.member != MemberId::EnableSource || io(self.enableArgument)) &&
               io(self.playValue, self.command, self.modulePath);
    }
};

struct SWebcamReply {
    static constexpr int32_t kKeepLogLevel = -1;

    int16_t currentSource = kNoWebcamIndex;
    int16_t sourceCount = 0;
    uint32_t stateWord = 0;  // the module's, as is the next
    bool status = false;
    bool sourceOpen = false;
    bool managerOpen = false;
    bool showUI = false;
    bool option = false;
    std::string errorText = {};  // a failure even without a code
    ErrorCode error = ErrorCode::Success;
    std::vector<SWebcamProperty> videoProperties = {};
    std::vector<SWebcamProperty> cameraControls = {};
    SWebcamChoice<std::string> mediaTypes = {};
    SWebcamChoice<std::string> resolutions = {};
    SWebcamChoice<std::string> sources = {};
    SWebcamChoice<uint32_t> frameRates = {};
    int32_t propertyIndex = kNoWebcamIndex;
    SWebcamProperty property = {};  // as it was set
    uint64_t moduleValue = 0;       // the module's, as is the next
    uint32_t enableState = 0;
    int32_t logLevel = kKeepLogLevel;

    static bool Fields(auto& io, auto& self) {
        return io(self.currentSource, self.sourceCount, self.stateWord, self.status, self.sourceOpen, self.managerOpen,
                  self.showUI, self.option, self.errorText, self.error, self.videoProperties, self.cameraControls,
                  self.mediaTypes, self.resolutions, self.sources, self.frameRates, self.propertyIndex, self.property,
                  self.moduleValue, self.enableState, self.logLevel);
    }
};
