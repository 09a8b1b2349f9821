// The class of a command decides where it runs. Commands of one queue run one after another, and the queues of a
// client side by side.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

struct CommandStruct;

enum class CommandClass {
    Immediate,  // on the host's thread, so that it gets through while every queue is busy; needs no access token
    Scan,       // queue 0; refused while another of its class is there
    Load,       // queue 0
    Save,       // queue 1, with the uploads
    Webcam,     // queue 2
    Other,      // queue 2 or 3, unless its parameters make it an OCR job or a request for the live stream
};

// By the name alone, in any case.
CommandClass ClassifyCommand(std::string_view method);

// An event that a page sends back: the answer to a question of the system, and no command of its own.
bool IsEchoedEvent(std::string_view method);

// Also when "runCommand" names it.
bool IsOcrJob(const CommandStruct& command);

// With exactly this many parameters "GetImageByIndex" asks for the webcam's current frame.
inline constexpr size_t kWebcamFrameParameters = 4;

bool IsLiveWebcamFrameRequest(const CommandStruct& command);
// The JPEG quality that an image request gives the live stream, whether or not it asks for that stream.
std::optional<int32_t> RequestedStreamQuality(const CommandStruct& command);
