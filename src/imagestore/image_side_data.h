// The texts that a list keeps beside its images, by image id: where each came from, and its OCR result. It owns the
// kept copies of source files, and deletes each when the last image from it goes. The list's lock guards it.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

class ImageSideData {
public:
    ~ImageSideData() { Clear(); }

    // The ids of the images that the running load has added, in order; kNoImage for one that gets no source.
    std::vector<int32_t>& NewImages() { return m_newImages; }

    // The file is kept from here on, even if no image should come to name it.
    void AddSourceFile(const std::string& path) { m_sourceFileUsers.try_emplace(path, 0); }
    void SetSource(int32_t id, const std::string& path, std::string description);
    std::string SourceOf(int32_t id) const;

    // An empty text erases the result.
    void SetOcrResult(int32_t id, const std::string& json);
    std::optional<std::string> OcrResultOf(int32_t id) const;

    void Release(int32_t id);
    void Clear();

private:
    struct Source {
        std::string path;
        std::string description;  // a JSON object
    };

    void ReleaseSource(int32_t id);

    std::vector<int32_t> m_newImages;
    std::unordered_map<int32_t, Source> m_sources;
    std::map<std::string, int32_t> m_sourceFileUsers;
    std::unordered_map<int32_t, std::string> m_ocrResults;
};
