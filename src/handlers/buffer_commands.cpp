// The image list: its settings, the page's selection, and one image fetched or replaced.
#include "client/twain_client.h"
#include "dispatch/command_classes.h"
#include "dispatch/command_rows.h"
#include "foundation/string_utils.h"
#include "handlers/answer_forms.h"
#include "handlers/command_families.h"
#include "handlers/rgba_image.h"

namespace {

constexpr int32_t kNotGiven = -1;

// ---- Questions about an image ----

std::string GetImageInfo(CTwainClient& client, int32_t image) {
    const std::optional<BITMAPINFOHEADER> header = client.GetImageInfo(image);
    return header ? FormatString("%ld,%ld", header->biWidth, header->biHeight) : "";
}

Answer GetImageSize(CTwainClient& client, int32_t image, int32_t width, int32_t height) {
    const bool ownSize = width == kNotGiven && height == kNotGiven;
    if (!ownSize && (width < 0 || height < 0)) return RefuseParameterType(-1);

    const int64_t size = client.GetImageSize(image, width, height);
    const bool overflows = size > INT32_MAX || client.GetErrorCode() == ErrorCode::ImageTooLarge;
    return overflows ? RefuseParameterType(-1) : CreateResult(size);
}

// ---- Fetching and replacing ----

// What the second parameter means depends on how many follow it.
DisplayRequest ReadDisplayRequest(ParameterReader& read) {
    DisplayRequest request;
    if (read.Count() == 2) {
        request.edit = static_cast<DisplayRequest::Edit>(read.Get<int32_t>(1));
        return request;
    }
    request.maxWidth = read.Get<int32_t>(1, kNoSizeLimit);
    request.maxHeight = read.Get<int32_t>(2, kNoSizeLimit);
    if (const auto quality = read.Get<int32_t>(3, kNotGiven); quality != kNotGiven) request.quality = quality;
    request.encoding = read.Get<ImageFileType>(4, DisplayRequest::kAutomatic);
    return request;
}

Answer CreateImageAnswer(GlobalBlock image, ImageFileType encoding) {
    Answer answer = CreateBytesAnswer(std::move(image));
    // Raw pixels can begin like any file.
    if (encoding != ImageFileType::Rgba) answer.contentType = GetMimeTypeFromData(answer.payload).value_or("");
    return answer;
}

Answer GetImageByIndex(CommandCall& call) {
    ParameterReader read(call.command, 1);
    const auto image = read.Get<std::string>(0);
    const DisplayRequest request = ReadDisplayRequest(read);
    if (read.Failed()) return read.Refusal();
    if (read.Count() == kWebcamFrameParameters) {
        return CreateImageAnswer(call.client.GetWebcamFrameAsJpeg(read.Get<int32_t>(3)), ImageFileType::Jpeg);
    }
    if (request.maxWidth < kNoSizeLimit || request.maxHeight < kNoSizeLimit) return RefuseParameterType();

    return CreateImageAnswer(call.client.GetImageByIndex(image, request), request.encoding);
}

Answer UpdateImage(CommandCall& call, const std::optional<std::string>& description) {
    const GlobalBlock& body = call.command.body;
    const auto image = body ? ParseRgbaImageJson(description.value_or(""), body) : std::nullopt;
    if (!image) return RefuseParameterType();
    return CreateResult(call.client.UpdateImage(image->number, image->bytes, image->type, image->format));
}

// ---- Selecting and removing ----

// A list that cannot be read changes nothing, not even the current image.
bool SetSelectedImages(CTwainClient& client, int32_t currentIndex, std::string_view indexList) {
    const std::optional<std::vector<int32_t>> listed = client.ReadIndexList(indexList);
    if (!listed) return false;
    client.SetCurrentImage(currentIndex);
    const std::vector<int32_t>& images = *listed;
    if (images.empty()) return true;

    client.SetSelectedImagesCount(std::ssize(images));
    for (int32_t position = 0; position < std::ssize(images); ++position) {
        client.SetSelectedImageIndex(position, images[position]);
    }
    return true;
}

RemovalNotice RemovalNoticeFor(const CommandStruct& command) {
    return command.eventsAllowed ? RemovalNotice::Once : RemovalNotice::None;
}

void RemoveAllImages(CommandCall& call, const std::optional<std::string>& ids) {
    call.client.RemoveAllImages(ids.value_or(""), RemovalNoticeFor(call.command));
}

bool RemoveAllSelectedImages(CommandCall& call, const std::optional<std::string>& ids) {
    return call.client.RemoveAllSelectedImages(ids.value_or(""), RemovalNoticeFor(call.command));
}

}  // namespace

CommandFamily BufferCommands() {
    using Client = CTwainClient;
    static const CommandRow rows[] = {
        Method("HowManyImagesInBuffer", &Client::GetImageCount),
        Property("CurrentImageIndexInBuffer", &Client::GetCurrentImageIndex, &Client::SetCurrentImage),
        Property("MaxImagesInBuffer", &Client::GetMaxImagesInBuffer, &Client::SetMaxImagesInBuffer),
        Property("IfAppendImage", &Client::GetIfAppendImage, &Client::SetIfAppendImage),
        Property("IfSortBySelectionOrder", &Client::GetIfSortBySelectionOrder, &Client::SetIfSortBySelectionOrder),
        Property("IfAllowLocalCache", &Client::GetIfAllowLocalCache, &Client::SetIfAllowLocalCache),
        IntProperty("BufferMemoryLimit", &Client::QueryBufferMemoryLimit, &Client::SetBufferMemoryLimit),

        Method("GetImageWidth", &Client::GetImageWidth),
        Method("GetImageHeight", &Client::GetImageHeight),
        Method("GetImageBitDepth", &Client::GetImageBitDepth),
        Method("GetImageXResolution", &Client::GetImageXResolution),
        Method("GetImageYResolution", &Client::GetImageYResolution),
        Method("GetImageInfo", GetImageInfo),
        Method("GetImageSize", GetImageSize, 0),
        Method("GetImageSizeWithSpecifiedType", &Client::GetImageSizeWithSpecifiedType),
        {"GetImageByIndex", GetImageByIndex},
        Method("UpdateImage", UpdateImage),

        Property("SelectedImagesCount", &Client::GetSelectedImagesCount, &Client::SetSelectedImagesCount),
        Method("GetSelectedImageIndex", &Client::GetSelectedImageIndex),
        Method("SetSelectedImageIndex", &Client::SetSelectedImageIndex),
        Method("SetSelectedImages", SetSelectedImages),
        Method("GetSelectedImagesSize", &Client::GetSelectedImagesSize),
        Method("SetViewMode", &Client::SetViewMode),
        Method("GetViewModeH", [](Client& client) { return client.GetViewMode().columns; }),
        Method("GetViewModeV", [](Client& client) { return client.GetViewMode().rows; }),

        Method("MoveImage", &Client::MoveImage),
        Method("SwitchImage", &Client::SwitchImage),
        Method("RemoveImage", &Client::RemoveImage),
        Method("RemoveAllImages", RemoveAllImages),
        Method("RemoveAllSelectedImages", RemoveAllSelectedImages),
    };
    return rows;
}
