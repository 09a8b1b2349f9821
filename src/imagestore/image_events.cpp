/*
 * Builds a list event in steps: BuildImagesEvent makes the object, AddImageInfoJson adds an entry
 * for an image, and the setters write or overwrite single values. The event must come from
 * BuildImagesEvent first, since the other functions only fill in an existing one.
 */
#include "imagestore/image_events.h"

#include <json/value.h>

#include <string>

#include "foundation/error_code.h"
#include "imaging/dib.h"

Json::Value BuildImagesEvent(ImageChange type, int32_t count, int32_t consumeType) {
    Json::Value event(Json::objectValue);
    event["type"] = ToInt(type);
    event["consumeType"] = consumeType;
    event["images"] = Json::nullValue;
    SetCountJson(event, count);
    return event;
}

void AddImageInfoJson(Json::Value& event, int32_t id, std::string_view uid, std::string_view orgUid,
                      const BITMAPINFOHEADER* header) {
    // The first append turns the null into an array, so an event without entries keeps "images" as
    // null, not as an empty array.
    Json::Value& entry = event["images"].append(Json::objectValue);
    entry["id"] = id;
    if (!uid.empty()) entry["uid"] = std::string(uid);
    if (!orgUid.empty()) entry["orgUid"] = std::string(orgUid);
    if (!header) return;
    entry["width"] = int32_t{header->biWidth};
    entry["height"] = int32_t{header->biHeight};
    entry["depth"] = header->biBitCount;
    entry["xdpi"] = DpiFromPelsPerMeter(header->biXPelsPerMeter);
    entry["ydpi"] = DpiFromPelsPerMeter(header->biYPelsPerMeter);
}

void SetCurImageIdJson(Json::Value& event, int32_t number) {
    event["curImageId"] = number;
}

void SetCountJson(Json::Value& event, int32_t count) {
    event["count"] = count;
}
