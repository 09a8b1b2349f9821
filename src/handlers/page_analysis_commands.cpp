// Barcodes, blank pages and skew.
#include <algorithm>
#include <cmath>

#include "addons/recognition_results.h"
#include "client/twain_client.h"
#include "dispatch/command_rows.h"
#include "foundation/json_members.h"
#include "handlers/command_families.h"
#include "handlers/recognition_answers.h"
#include "handlers/request_body.h"
#include "handlers/rgba_image.h"

namespace {

// ---- Barcodes ----

Json::Value ToJson(const SBarcode& barcode) {
    Json::Value object;
    object["content"] = TextOrBase64Form(barcode.content);
    // Must agree with the line above: 1 tells the page that the content is in its Base64 form, 0
    // that it is plain text.
    object["contentType"] = IsBinaryText(barcode.content) ? 1 : 0;
    object["format"] = barcode.format;
    // The points are flattened, so (1,2) and (3,4) become [1,2,3,4]. Starting from arrayValue
    // gives an empty array, not null, for a barcode without points.
    Json::Value& coordinates = object["point"] = Json::arrayValue;
    for (const SBarcodePoint& point : barcode.points) {
        coordinates.append(point.x);
        coordinates.append(point.y);
    }
    return object;
}

Answer ReadBarcode(CTwainClient& client, int32_t image, int32_t left, int32_t top, int32_t right, int32_t bottom,
                   int32_t formats) {
    const auto status = client.ReadBarcode(image, formats, RegionToEdge(left, top, right, bottom));
    Answer answer = CreateRecognitionAnswer(status);
    if (answer.code != ErrorCode::Success) return answer;

    const auto barcodes = UnpackRecord<std::vector<SBarcode>>(status->data);
    // A success whose record cannot be unpacked is reported as a failure, so that it does not pass
    // for a page without barcodes.
    if (!barcodes) return CreateFailure(false, ErrorCode::GeneralFailure);
    for (const SBarcode& barcode : *barcodes) {
        answer.values.append(ToJson(barcode));
    }
    return answer;
}

// ---- Blank pages ----

uint32_t RoundToPixels(double size) {
    // The cap comes before the rounding because long has 32 bits on Windows, and std::lround has
    // no defined result for a value beyond it. Halves round away from zero: 2.5 gives 3.
    return static_cast<uint32_t>(std::lround(std::min<double>(size, INT32_MAX)));
}

Answer IsBlankImage2(CommandCall& call) {
    constexpr double kUnitPercent = 2;
    const auto numberAt = [&parameters = call.command.parameters](size_t index, double fallback) {
        // A parameter that is missing or not numeric takes its fallback instead of failing the
        // command, so only numbers out of range are refused below.
        return index < parameters.size() && parameters[index].isNumeric() ? parameters[index].asDouble() : fallback;
    };
    const double image = numberAt(0, kNoImage);
    double lowest = numberAt(1, 20);
    double highest = numberAt(2, 30);
    if (image < 0 || image > INT32_MAX || lowest < 0 || highest < 0) return CreateTypeError();

    const auto number = static_cast<int32_t>(image);
    const BITMAPINFOHEADER header = call.client.GetImageHeader(number);
    // Without a header of positive size there is nothing to measure against, and the limits go on
    // as they were given.
    if (header.biWidth > 0 && header.biHeight > 0) {
        if (numberAt(3, 1) == kUnitPercent) {
            // Percentages refer to the image's height for both limits: at 2000 pixels, 1 and 2
            // become 20 and 40. Values above 100 count as 100.
            lowest = std::min(lowest, 100.0) / 100 * header.biHeight;
            highest = std::min(highest, 100.0) / 100 * header.biHeight;
        }
        // No mark can be higher than the image's longer side, so the upper limit stops there,
        // whichever unit it came in.
        highest = std::min<double>(highest, std::max(header.biWidth, header.biHeight));
    }
    // The upper limit is passed first, and the lower one never exceeds it: limits of 50 and 30
    // reach the client as 30 and 30.
    const uint32_t maxMarkHeight = RoundToPixels(highest);
    return CreateResult(
        call.client.IsBlankImage2(number, maxMarkHeight, std::min(maxMarkHeight, RoundToPixels(lowest))));
}

// ---- Skew ----

// The first parameter is that JSON as a text, or only its "bufferLen".
Json::Value DescriptionOfBody(const CommandStruct& command) {
    Json::Value description(Json::objectValue);
    if (command.parameters.empty()) return description;
    const Json::Value& first = command.parameters.front();
    if (first.isString()) return ParseJsonObject(first.asString());
    // A bare value such as 1024 becomes {"bufferLen": 1024}, so the caller reads both forms in the
    // same way.
    description["bufferLen"] = first;
    return description;
}

Answer GetSkewAngleFromBinary(CommandCall& call) {
    CommandStruct& command = call.command;
    const Json::Value description = DescriptionOfBody(command);
    // The checks run from left to right: the announced length is compared with the body as it
    // arrived, before DecodeBody works on it.
    if (!command.body || !HasAnnouncedLength(command, ReadBufferLength(description)) || !DecodeBody(command)) {
        return CreateTypeError(0.0);
    }

    // Taken only after decoding, so that the view covers the decoded bytes.
    const ByteView bytes = command.body;
    // Any type but Rgba goes on as Undetected, whatever the page called it. Raw pixels do not tell
    // their own dimensions, so for Rgba the description has to supply the format, which is read
    // together with the number of bytes present.
    if (JsonInt(description, "imageType") != ToInt(ImageFileType::Rgba)) {
        return CreateResult(call.client.GetSkewAngleFromBinary(bytes, ImageFileType::Undetected));
    }
    const std::optional<RgbaFormat> format = ReadRgbaFormat(description, bytes.size());
    if (!format) return CreateTypeError(0.0);
    return CreateResult(call.client.GetSkewAngleFromBinary(bytes, ImageFileType::Rgba, *format));
}

}  // namespace

CommandFamily PageAnalysisCommands() {
    static const CommandRow rows[] = {
        Method("ReadBarcode", ReadBarcode),
        Method("BarcodeVersion", [](CImageOperator& client) { return client.GetAddOnVersion("barcode"); }),

        Method("IsBlankImage", &CTwainClient::IsBlankImage),
        Method("IsBlankImageEx",
               [](CTwainClient& client, int32_t image, int32_t left, int32_t top, int32_t right, int32_t bottom,
                  int32_t mode) {
                   return client.IsBlankImageEx(image, {left, top, right, bottom}, mode);
               }),
        {"IsBlankImage2", IsBlankImage2},
        Property("BlankImageMaxStdDev", &CTwainClient::GetBlankImageMaxStdDev, &CTwainClient::SetBlankImageMaxStdDev),
        Property("BlankImageThreshold", &CTwainClient::GetBlankImageThreshold,
                 [](CTwainClient& client, int16_t threshold) { client.SetBlankImageThreshold(threshold); }),
        Method("BlankImageCurrentStdDev", &CTwainClient::GetBlankImageCurrentStdDev),

        Method("GetSkewAngle", [](CTwainClient& client, int32_t image) { return client.GetSkewAngle(image); }),
        Method("GetSkewAngleEx",
               [](CTwainClient& client, int32_t image, int32_t left, int32_t top, int32_t right, int32_t bottom) {
                   // The same client method as for the whole image, here with a region given as
                   // left, top, right and bottom edges.
                   return client.GetSkewAngle(image, {left, top, right, bottom});
               }),
        {"GetSkewAngleFromBinary", GetSkewAngleFromBinary},
    };
    return rows;
}
