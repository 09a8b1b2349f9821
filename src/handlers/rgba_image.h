// The JSON with which a page describes the image that it sends as a request's body: raw RGBA pixels, or a file.
#pragma once

#include <json/forwards.h>

#include <cstdint>
#include <optional>
#include <string_view>

#include "addons/codec_front.h"
#include "foundation/bytes.h"
#include "foundation/image_file_type.h"

struct SReceivedImage {
    int32_t number = 0;  // of the image that it is to replace
    ByteView bytes;      // within the body
    ImageFileType type = ImageFileType::Undetected;
    RgbaFormat format;  // counts for ImageFileType::Rgba alone
};

// Its "bufferLen": 0 when there is none, and one that no body has when it is negative.
uint64_t ReadBufferLength(const Json::Value& description);

// The format of `length` bytes of raw pixels. Nothing, with the reason logged, when it does not add up.
std::optional<RgbaFormat> ReadRgbaFormat(const Json::Value& description, uint64_t length);

// Any type but RGBA is told from the bytes. Nothing for a description that is no JSON object, whose image is no
// integer, that does not add up, or that claims more bytes than the body has.
std::optional<SReceivedImage> ParseRgbaImageJson(std::string_view json, ByteView body);
