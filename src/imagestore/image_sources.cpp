// The image list's side data: the sources of loaded images, and OCR results.
#include "foundation/json.h"
#include "foundation/log.h"
#include "imagestore/image_list.h"
#include "imagestore/image_side_data.h"
#include "imagestore/image_slots.h"

namespace {

// The password only has to be present, with any value. A page count of 0 passes too.
bool IsSourceDescription(const Json::Value& source) {
    return source.isObject() && source.isMember("password") && source["totalPage"].isUInt() &&
           source["source"].isString() && !source["source"].asString().empty();
}

// The images that the sources account for; nothing when one of them is malformed.
std::optional<uint64_t> CountSourcePages(const Json::Value& sources) {
    if (!sources.isArray()) return std::nullopt;
    // Wider than the 32-bit counts that it adds, so that large ones cannot wrap round to a
    // matching total.
    uint64_t total = 0;
    for (const Json::Value& source : sources) {
        if (!IsSourceDescription(source)) return std::nullopt;
        total += source["totalPage"].asUInt();
    }
    return total;
}

// What has no such array has no elements.
const Json::Value& ArrayMember(const Json::Value& parent, const char* name) {
    // Both branches are references, so no array is copied. Iterating the null value runs no loop,
    // which lets the caller nest its loops without checks.
    return parent.isObject() && parent[name].isArray() ? parent[name] : Json::Value::nullSingleton();
}

// Acceptable is a result with at least one word, and with nothing but texts as the values of its words.
bool CheckOcrResultJson(const std::string& json) {
    const std::optional<Json::Value> result = ParseJsonString(json);
    if (!result) {
        LogDebug("invalid ocr result");
        return false;
    }
    bool hasWords = false;
    for (const Json::Value& block : ArrayMember(*result, "blocks")) {
        for (const Json::Value& line : ArrayMember(block, "lines")) {
            for (const Json::Value& word : ArrayMember(line, "words")) {
                // A word that is no object, or that has no value, passes and counts. One value of
                // another type, such as a number, rejects the whole result.
                if (word.isObject() && word.isMember("value") && !word["value"].isString()) {
                    LogDebug("ocr result contains non-string, not support");
                    return false;
                }
                hasWords = true;
            }
        }
    }
    return hasWords;
}

}  // namespace

void CMultiImageTWAIN::ClearNewImageList() {
    const WriteLock lock(m_listLock);
    m_sideData->NewImages().clear();
}

// An index is good only until the next image comes in, so the id is noted.
void CMultiImageTWAIN::AddNewImageIndex(int32_t number) {
    const WriteLock lock(m_listLock);
    const CCachedImagePtr image = ImageOfNumber(number);
    // A number without an image still takes a place, because BuildNewImagesSourceInfo matches
    // images to pages by position alone.
    m_sideData->NewImages().push_back(image ? image->Id() : kNoImage);
}

void CMultiImageTWAIN::BuildNewImagesSourceInfo(const std::string& sourcesJson) {
    Json::Value sources = ParseJsonString(sourcesJson).value_or(Json::nullValue);

    const WriteLock lock(m_listLock);
    const std::vector<int32_t>& newImages = m_sideData->NewImages();
    // Text that does not parse, a malformed source and a wrong total all end here with nothing
    // changed. The equal count also keeps `nextId` below from running past the end.
    if (CountSourcePages(sources) != newImages.size()) return;

    auto nextId = newImages.begin();
    // Hands out the images in order. With page counts 2 and 1 and three new images, the first two
    // get the first source with index 0 and 1, and the third gets the second source with index 0.
    for (Json::Value& source : sources) {
        const std::string path = source["source"].asString();
        // Outside the page loop, so that the file is owned, and deleted by Clear at the latest,
        // even if none of its images is left.
        m_sideData->AddSourceFile(path);
        for (uint32_t page = 0; page < source["totalPage"].asUInt(); ++page) {
            const int32_t id = *nextId++;
            // The image may have left the list since it was noted. Its id is already used up, so
            // the later pages keep their own images.
            if (m_slots->IndexOfId(id) == kNoImage) continue;
            source["index"] = page;
            m_sideData->SetSource(id, path, SerializeJson(source));
        }
    }
}

std::string CMultiImageTWAIN::GetImageSourceInfo(int32_t number) const {
    const CCachedImagePtr image = GetCachedImage(number);
    // Once modified, an image no longer matches the page it came from, so it reports no source.
    if (!image || image->IsModified()) return {};
    const ReadLock lock(m_listLock);
    return m_sideData->SourceOf(image->Id());
}

std::string CMultiImageTWAIN::BuildImagesSourceJson(std::span<const int32_t> numbers) const {
    Json::Value entries(Json::arrayValue);
    for (const int32_t number : numbers) {
        // Each number gets an entry with both members, so entries line up with `numbers`. Without
        // a source that parses it holds an empty object, and without an OCR result an empty text.
        Json::Value& entry = entries.append(Json::objectValue);
        entry["source"] = ParseJsonString(GetImageSourceInfo(number)).value_or(Json::objectValue);
        entry["ocr"] = GetImageOcrResult(number).value_or("");
    }
    return SerializeJson(entries);
}

bool CMultiImageTWAIN::SetImageOcrResult(int32_t number, const std::string& json, bool force) {
    // Three cases: an empty text erases the result, an acceptable one replaces it, and an
    // unacceptable one fails. With `force`, the unacceptable one erases the old result instead and
    // succeeds; its text is not stored.
    const bool acceptable = !json.empty() && CheckOcrResultJson(json);
    if (!acceptable && !json.empty() && !force) return Fail(ErrorCode::InvalidValue);

    const WriteLock lock(m_listLock);
    const CCachedImagePtr image = ImageOfNumber(number);
    if (!image) return false;
    m_sideData->SetOcrResult(image->Id(), acceptable ? json : std::string());
    // Set under the same lock as the text, because GetImageOcrResult reads the two together.
    image->SetHasOcr(acceptable);
    return true;
}

std::optional<std::string> CMultiImageTWAIN::GetImageOcrResult(int32_t number) const {
    const ReadLock lock(m_listLock);
    const CCachedImagePtr image = ImageOfNumber(number);
    if (!image) return std::nullopt;
    std::optional<std::string> result = m_sideData->OcrResultOf(image->Id());
    // A stored result whose image no longer has the flag comes back as an empty text, while
    // nullopt means no image or no stored result. HasOcrResult treats both as none.
    if (result && !image->HasOcr()) result->clear();
    return result;
}

bool CMultiImageTWAIN::HasOcrResult(int32_t number) const {
    return !GetImageOcrResult(number).value_or("").empty();
}
