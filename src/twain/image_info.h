// What a source says about the image that it transferred last.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "twain/twain_types.h"

// All zero when the source gave none, or the transfer options do not keep it.
struct SImageInfo {
    float xResolution = 0;
    float yResolution = 0;
    int32_t imageWidth = 0;
    int32_t imageLength = 0;
    int16_t samplesPerPixel = 0;
    std::array<int16_t, 8> bitsPerSample = {};
    int16_t bitsPerPixel = 0;
    bool planar = false;
    int16_t pixelType = 0;
    uint16_t compression = 0;
};

struct SImageLayout {
    static constexpr uint32_t kNoDocument = 0xFFFFFFFF;  // as documentNumber: there is no layout

    SFrame frame;
    uint32_t documentNumber = 0;
    uint32_t pageNumber = 0;
    uint32_t frameNumber = 0;
};

// A barcode that the scanner itself found.
struct SScannedBarcode {
    static constexpr size_t kMaxText = 1023;

    uint32_t x = 0;
    uint32_t y = 0;
    uint32_t type = 0;  // TWBT_...
    uint32_t confidence = 0;
    uint32_t rotation = 0;
    uint32_t textLength = 0;  // as the source reports it
    std::string text;         // any bytes

    bool operator==(const SScannedBarcode&) const = default;
};

enum class ExtInfoKind : uint32_t { Integers, Frame, Text, Data, Failure };

// One item of extended information that is neither barcode nor magnetic data.
struct SExtInfoItem {
    std::string name;  // "TWEI_PAGENUMBER"
    ExtInfoKind kind = ExtInfoKind::Integers;
    std::vector<int32_t> integers = {};  // Integers
    SFrame frame = {};                   // Frame
    std::string bytes = {};              // Text (ANSI), Data, or the reason of a Failure

    bool operator==(const SExtInfoItem&) const = default;
};

struct SExtImageInfo {
    bool valid = false;  // the source answered the request for extended information
    std::vector<SScannedBarcode> barcodes;
    uint16_t magType = TWMD_INVALID;
    std::string magData;  // any bytes; empty when there are none. Cheque and card numbers: never log them.
    std::vector<SExtInfoItem> others;

    bool operator==(const SExtImageInfo&) const = default;
};
