#include "handlers/capture_result.h"

#include <algorithm>

#include "client/twain_client.h"
#include "dispatch/parameters.h"
#include "dispatch/twain_task.h"
#include "foundation/log.h"
#include "foundation/number_range.h"
#include "foundation/string_utils.h"
#include "handlers/inner_commands.h"

namespace {

std::nullopt_t Refuse(CTwainClient& client, ErrorCode code, const char* reason) {
    LogDebug("%s", reason);
    client.SetErrorCode(code);
    return std::nullopt;
}

std::optional<ImageFileType> ReadItemType(CTwainClient& client, const Json::Value& item) {
    if (!item.isMember("type")) return ImageFileType::Pdf;
    const Json::Value& type = item["type"];
    const auto number = type.isConvertibleTo(Json::stringValue) ? ParseU32Text(type.asString()) : std::nullopt;
    if (!number) return Refuse(client, ErrorCode::InvalidValue, "type is invalid");
    if (std::cmp_greater(*number, ToInt(ImageFileType::Pdf))) {
        return Refuse(client, ErrorCode::InvalidParameter, "current image type not support");
    }
    return static_cast<ImageFileType>(*number);
}

// Empty when one of the uids names no image.
std::vector<std::string> NumbersOfPages(CTwainClient& client, const Json::Value& pages) {
    std::vector<std::string> numbers;
    for (const Json::Value& page : pages) {
        const int32_t id = client.FindImageIdByUid(JsonToPlainString(page));
        const int32_t number = id == kNoImage || client.IsImageIdMode() ? id : client.IndexOfImageId(id);
        if (number == kNoImage) {
            LogDebug(id == kNoImage ? "page uid is invalid" : "page uid and image id is invalid");
            return {};
        }
        numbers.push_back(std::to_string(number));
    }
    return numbers;
}

std::optional<std::string> ReadItemImages(CTwainClient& client, const Json::Value& item, ImageFileType type) {
    const Json::Value& pages = item["pages"];
    if (item.isMember("pages") && (!pages.isArray() || pages.empty())) {
        return Refuse(client, ErrorCode::InvalidValue, "pages is invalid");
    }
    const std::vector<std::string> numbers =
        pages.isArray() ? NumbersOfPages(client, pages) : SplitString(client.JoinImageIds(), ',');
    if (numbers.empty()) {
        LogDebug("pages elements are invalid");
        return std::nullopt;
    }
    if (numbers.size() > 1 && type != ImageFileType::Tiff && type != ImageFileType::Pdf) {
        return Refuse(client, ErrorCode::InvalidParameter, "current image type not support multi-page");
    }
    return JoinStrings(numbers, ",");
}

std::optional<Json::Value> EncodeItem(CTwainClient& client, const Json::Value& item) {
    const std::optional<ImageFileType> type = ReadItemType(client, item);
    const std::optional<std::string> images = type ? ReadItemImages(client, item, *type) : std::nullopt;
    const std::optional<std::string> content = images ? client.SaveImagesToBase64Binary(*images, *type) : std::nullopt;
    if (!content || content->empty()) return std::nullopt;

    Json::Value entry;
    if (item.isMember("metadata")) entry["metadata"] = item["metadata"];
    entry["content"] = *content;
    return entry;
}

}  // namespace

Answer SetCaptureResult(CommandCall& call) {
    const std::vector<Json::Value> items = SpreadParameters(ParameterReader(call.command).Get<Json::Value>(0));
    if (items.empty() || !std::ranges::all_of(items, &Json::Value::isObject)) return RefuseParameterType();

    Json::Value result(Json::arrayValue);
    for (const Json::Value& item : items) {
        std::optional<Json::Value> entry = EncodeItem(call.client, item);
        if (!entry) return CreateResult(false);
        result.append(std::move(*entry));
    }
    return CreateResult(call.task.SetAppData(result) || call.client.Fail(ErrorCode::MethodNotSupported));
}
