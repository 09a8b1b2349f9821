// An image list that records what it announces, and whose memory, disk and decoders a test controls.
//
// Test images are told apart by a letter, which sets both their width and their pixels: "ABC" is a list of three.
#pragma once

#include <gmock/gmock.h>

#include <functional>
#include <string>
#include <vector>

#include "foundation/folders.h"
#include "foundation/json.h"
#include "foundation/string_utils.h"
#include "imagestore/image_list.h"
#include "support/temp_folder.h"
#include "support/test_dib.h"

inline constexpr uint64_t kMebibyte = 1024 * 1024;

inline GlobalBlock LetterDib(char letter) {
    return MakeNoiseDib(letter, 4, 24, letter);
}

// '?' for anything but an intact letter.
inline char LetterOf(const GlobalBlock& dib) {
    const std::optional<DibView> view = DibView::Of(dib);
    if (!view || !IsAsciiLetter(static_cast<char>(view->Width()))) return '?';
    const auto letter = static_cast<char>(view->Width());
    return SameDib(dib, LetterDib(letter)) ? letter : '?';
}

class TestList : public CMultiImageTWAIN {
public:
    explicit TestList(std::string_view letters = {}) {
        SetImageCacheFolder(m_folder / "cäche ж\\");
        Add(letters);
        events.clear();
    }

    ~TestList() override { StopCollector(); }

    // Gives the number of the last.
    int32_t Add(std::string_view letters) {
        int32_t number = kNoImage;
        for (const char letter : letters) {
            number = AddImage({LetterDib(letter)}).value().number;
        }
        return number;
    }

    void Edit(int32_t number, char letter) {
        CCachedImageforEdit(GetImage(number)).UpdateEditedImage(LetterDib(letter));
    }

    std::string Letters() {
        std::string letters;
        for (const int32_t number : GetImageIdList()) {
            letters += LetterOf(CloneImageData(number));
        }
        return letters;
    }

    // The current image is the one in brackets: "A[B]C".
    std::string Layout() {
        std::string layout = Letters();
        if (const int32_t current = GetCurrentImageIndex(); current != kNoImage) {
            layout.insert(current + 1, "]").insert(current, "[");
        }
        return layout;
    }

    void AllowCacheFiles(uint32_t limitMebibytes = 800) {
        SetMemoryLimitMode(MemoryLimitMode::CacheFiles);
        SetBufferMemoryLimit(limitMebibytes);
    }

    size_t CacheFileCount() const { return ListFolder(GetCacheFolder()).size(); }

    uint64_t GetMemoryUsed() const override { return memoryUsed ? *memoryUsed : CMultiImageTWAIN::GetMemoryUsed(); }

    bool CheckCacheFolder(const std::string& /*path*/, int64_t /*bytes*/, bool notify) override {
        return !diskFull || CMultiImageTWAIN::CheckCacheFolder(m_folder / "no such volume", 0, notify);
    }

    GlobalBlock CompressData(const GlobalBlock& dib) override {
        return beforeCompressing(dib) ? CMultiImageTWAIN::CompressData(dib) : GlobalBlock();
    }

    void OnBitmapChanged(const BitmapChange& change) override {
        std::string numbers;
        for (const int32_t number : change.numbers) {
            numbers += FormatString(" %d", number);
        }
        events.push_back(FormatString("type %d:%s, current %d of %d", ToInt(change.type), numbers.c_str(),
                                      change.current, change.count));
    }

    void OnBitmapChangedEx(const std::string& eventJson) override { events.push_back(eventJson); }
    void OnDiskExceedLimit() override { events.push_back("disk full"); }

    std::vector<std::string> events;
    std::optional<uint64_t> memoryUsed = 0;  // nothing: the real working set
    std::atomic<bool> diskFull = false;
    std::function<bool(const GlobalBlock&)> beforeCompressing = [](const GlobalBlock&) { return true; };

private:
    TempFolder m_folder;
};
