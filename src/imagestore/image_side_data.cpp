/*
 * Counts the images that name each source file, and ReleaseSource deletes the file when its count
 * falls to zero. SetSource and Release both go through there. A file noted by AddSourceFile that
 * no image comes to name stays until Clear.
 */
#include "imagestore/image_side_data.h"

#include <utility>

#include "foundation/files.h"

void ImageSideData::SetSource(int32_t id, const std::string& path, std::string description) {
    // Counted before the old source is let go: setting the same path again would otherwise take
    // its count from 1 to 0 and delete the file still in use.
    ++m_sourceFileUsers[path];
    ReleaseSource(id);
    m_sources[id] = {path, std::move(description)};
}

std::string ImageSideData::SourceOf(int32_t id) const {
    const auto found = m_sources.find(id);
    return found == m_sources.end() ? std::string() : found->second.description;
}

void ImageSideData::SetOcrResult(int32_t id, const std::string& json) {
    if (json.empty()) {
        m_ocrResults.erase(id);
    } else {
        m_ocrResults[id] = json;
    }
}

std::optional<std::string> ImageSideData::OcrResultOf(int32_t id) const {
    const auto found = m_ocrResults.find(id);
    if (found == m_ocrResults.end()) return std::nullopt;
    return found->second;
}

void ImageSideData::Release(int32_t id) {
    ReleaseSource(id);
    m_ocrResults.erase(id);
}

void ImageSideData::Clear() {
    for (const auto& [path, users] : m_sourceFileUsers) {
        DeleteFileUtf8(path);
    }
    m_sourceFileUsers.clear();
    m_sources.clear();
    m_ocrResults.clear();
}

void ImageSideData::ReleaseSource(int32_t id) {
    const auto source = m_sources.extract(id);
    if (!source) return;
    // The extracted node owns this text, so it outlives the erasing of the counter.
    const std::string& path = source.mapped().path;
    if (--m_sourceFileUsers[path] > 0) return;
    DeleteFileUtf8(path);
    m_sourceFileUsers.erase(path);
}
