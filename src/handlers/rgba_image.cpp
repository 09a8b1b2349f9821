#include "handlers/rgba_image.h"

#include "foundation/json_members.h"
#include "foundation/log.h"
#include "handlers/request_body.h"

namespace {

constexpr int32_t kDefaultDpi = 96;
constexpr uint64_t kBytesPerPixel = 4;

}  // namespace

uint64_t ReadBufferLength(const Json::Value& description) {
    const Json::Value& length = JsonMember(description, "bufferLen");
    return length.isInt64() ? length.asInt64() : 0;
}

std::optional<RgbaFormat> ReadRgbaFormat(const Json::Value& description, uint64_t length) {
    const int32_t width = JsonInt(description, "width");
    const int32_t height = JsonInt(description, "height");
    const int32_t bitDepth = JsonInt(description, "bit");
    const int32_t xDpi = JsonInt(description, "xres", kDefaultDpi);
    const int32_t yDpi = JsonInt(description, "yres", kDefaultDpi);
    if (width <= 0 || height <= 0 || bitDepth <= 0 || xDpi < 0 || yDpi < 0) {
        LogDebug("RGBA data parameter invalid! width:%d, height:%d, bitDepth:%d", width, height, bitDepth);
        return std::nullopt;
    }

    if (!CheckDataLength(kBytesPerPixel * width * height, length)) return std::nullopt;
    return RgbaFormat{static_cast<uint32_t>(width), static_cast<uint32_t>(height), static_cast<uint32_t>(bitDepth),
                      static_cast<uint32_t>(xDpi), static_cast<uint32_t>(yDpi)};
}

std::optional<SReceivedImage> ParseRgbaImageJson(std::string_view json, ByteView body) {
    const std::optional<Json::Value> description = ParseJsonString(json, JsonErrors::Quiet);
    if (!description || !description->isObject()) {
        LogDebug(description ? "Need a json object, but current is :%s" : "Invalid json string:%s",
                 std::string(json).c_str());
        return std::nullopt;
    }

    // Taken for absent, it would have image 0 replaced in place of the one that it names.
    if (const Json::Value& number = (*description)["imageId"]; !number.isNull() && !number.isInt()) return std::nullopt;

    const uint64_t length = ReadBufferLength(*description);
    if (length > body.size() && !CheckDataLength(length, body.size())) return std::nullopt;

    SReceivedImage image{.number = JsonInt(*description, "imageId"),
                         .bytes = body.first(length),
                         .type = GetImageTypeFromBytes(body),
                         .format = {}};
    if (JsonInt(*description, "imageType") != ToInt(ImageFileType::Rgba)) return image;

    const std::optional<RgbaFormat> format = ReadRgbaFormat(*description, length);
    if (!format) return std::nullopt;
    image.type = ImageFileType::Rgba;
    image.format = *format;
    return image;
}
