// How the image list describes a change: as numbers (BitmapChange) and as the JSON event that the page receives.
#pragma once

#include <json/forwards.h>

#include <cstdint>
#include <string_view>
#include <vector>

#include "foundation/win32.h"
#include "twain/new_image.h"

// The image number that stands for "none" (0xFFFFFFFF on the wire).
inline constexpr int32_t kNoImage = -1;

enum class ImageChange : int32_t {
    Appended = 1,
    Inserted = 2,
    Removed = 3,
    Changed = 4,
    Reordered = 5,  // also: another image became the current one
};

enum class BufferChange : uint32_t {
    Content = 0,      // after an addition, edit, removal, move or switch
    BeforeEvent = 1,  // ahead of a list event
};

struct BitmapChange {
    ImageChange type = ImageChange::Changed;
    std::vector<int32_t> numbers;  // the images concerned; {kNoImage} when all were removed
    int32_t current = kNoImage;
    int32_t count = 0;
    BITMAPINFOHEADER header{};  // zeros unless one image was added or changed
    uint32_t sourceKind = SourceKind::kNone;
};

// {"type", "count", "consumeType", "images": null}
Json::Value BuildImagesEvent(ImageChange type, int32_t count, int32_t consumeType = -1);

// Appends an entry to "images". Empty uids are left out, and so are size and resolution without a header.
void AddImageInfoJson(Json::Value& event, int32_t id, std::string_view uid = {}, std::string_view orgUid = {},
                      const BITMAPINFOHEADER* header = nullptr);

void SetCurImageIdJson(Json::Value& event, int32_t number);
void SetCountJson(Json::Value& event, int32_t count);
