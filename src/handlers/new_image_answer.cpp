#include "handlers/new_image_answer.h"

#include <algorithm>

#include "client/twain_client.h"
#include "dispatch/twain_task.h"
#include "foundation/string_utils.h"

namespace {

using NewImage = TwainTask::SOnBitmapChanged;

std::string JoinTexts(std::span<const NewImage> images) {
    std::vector<std::string> texts;
    for (const NewImage& image : images) {
        texts.push_back(image.text);
    }
    return JoinStrings(texts, ",");
}

Json::Value MetaDataOf(const NewImage& image) {
    Json::Value data;
    data["id"] = image.text;
    data["type"] = image.type;
    data["width"] = image.width;
    data["height"] = image.height;
    data["bitDepth"] = image.bitCount;
    data["resolutionX"] = image.xDpi;
    data["resolutionY"] = image.yDpi;
    return data;
}

Json::Value DescribeInDetail(std::span<const NewImage> images) {
    Json::Value details;
    if (images.empty()) return details;

    if (!std::ranges::all_of(images, &NewImage::legacy)) {
        details["imageInfos"] = '[' + JoinTexts(images) + ']';
        return details;
    }
    details["ids"] = JoinTexts(images);
    for (const NewImage& image : images) {
        details["metaData"].append(MetaDataOf(image));
    }
    return details;
}

}  // namespace

Answer BuildImageInfos(CommandCall& call, const NewImageOptions& options, const std::function<bool()>& load) {
    CTwainClient& client = call.client;
    call.task.TakeHeldBitmapChanges();  // those of an earlier command
    client.ClearNewImageList();
    client.SetFileEventMask(options.fileEventMask);

    const int32_t countBefore = client.GetImageListState().count;
    const bool loaded = load();
    const std::vector<NewImage> images = call.task.TakeHeldBitmapChanges();
    if (!loaded && images.empty() && client.GetImageListState().count <= countBefore) return CreateResult(-1);

    client.BuildNewImagesSourceInfo(client.GetLoadSourceInfo());
    return options.detailed ? CreateResult(DescribeInDetail(images)) : CreateRawJsonResult(JoinTexts(images));
}
