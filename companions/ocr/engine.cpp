/*
 * Reads text and page orientation with Tesseract. Each call turns the DIB into a grey picture,
 * borrows an engine for its folder and language from a shared pool, and copies what it finds into
 * a PageText before the engine goes back. A turned page is first rotated upright for reading, and
 * its boxes are then mapped back onto the image as it came. When the orientation is doubtful, the
 * page is read both ways and the more legible reading wins. The pool's lock covers only taking and
 * returning engines, so recognitions can run side by side.
 */
#include "engine.h"

#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <algorithm>
#include <memory>
#include <mutex>

#include "foundation/files.h"
#include "foundation/folders.h"
#include "foundation/immortal.h"
#include "foundation/paths.h"
#include "foundation/string_utils.h"
#include "pix/pix.h"

using tesseract::TessBaseAPI;

namespace {

constexpr char kOrientationData[] = "osd";
constexpr std::string_view kDataExtension = ".traineddata";
constexpr size_t kMaxKeptEngines = 4;
// Below this confidence ReadTurnedPage takes the orientation for a guess and pays for a second
// reading.
constexpr float kSureOrientation = 2;
constexpr int kQuarterTurn = 90;

// Tesseract's own reader takes no UTF-8 paths.
bool ReadDataFile(const char* path, std::vector<char>* content) {
    const GlobalBlock file = ReadFileToGlobal(path);
    content->assign(file.begin(), file.end());
    // Tesseract takes false as a failed read, so a file without bytes stops the start of the
    // engine.
    return !content->empty();
}

// Tesseract would go on without a language that it cannot find. The names become paths, and may come from a page.
void RequireData(const EngineData& data) {
    const auto isPresent = [&](const std::string& name) {
        // Dots, slashes and colons do not pass, so a name can lead only to a file directly inside
        // the folder. For "eng+deu" both names must pass and both files must exist.
        const auto isPlain = [](char c) { return IsAsciiLetter(c) || IsAsciiDigit(c) || c == '_' || c == '-'; };
        return std::ranges::all_of(name, isPlain) &&
               IsExistingFile(JoinPath(data.folder, name + std::string(kDataExtension)));
    };
    const std::vector<std::string> names = SplitString(data.language, '+');
    if (names.empty() || !std::ranges::all_of(names, isPresent)) {
        throw std::runtime_error("Cannot find the language data " + data.language);
    }
}

std::unique_ptr<TessBaseAPI> StartEngine(const EngineData& data) {
    RequireData(data);
    auto api = std::make_unique<TessBaseAPI>();
    api->SetVariable("debug_file", "nul");  // in place of the standard error of whatever process loaded us
    // Orientation detection belongs to Tesseract's older recognizer and not to its LSTM one, so
    // this data needs the older mode.
    const auto mode = data.language == kOrientationData ? tesseract::OEM_TESSERACT_ONLY : tesseract::OEM_DEFAULT;
    // With a data size of 0, Tesseract takes the first argument for a folder and fetches its files
    // through ReadDataFile.
    if (api->Init(data.folder.c_str(), 0, data.language.c_str(), mode, nullptr, 0, nullptr, nullptr, false,
                  ReadDataFile) != 0) {
        throw std::runtime_error("Cannot load the language data " + data.language);
    }
    api->SetVariable("min_characters_to_try", "10");  // so that a short note has an orientation too
    return api;
}

class EnginePool {
public:
    // Lends `work` an engine that holds the image. One that throws takes the engine with it.
    auto Run(const EngineData& data, PIX* pix, tesseract::PageSegMode mode, auto work) {
        // The engine leaves the pool while it works, so no other thread can get hold of it, and
        // the slow part runs without the lock.
        Engine engine = Take(data);
        engine.api->SetPageSegMode(mode);
        engine.api->SetImage(pix);
        // The result must own all that it holds, because Clear drops the recognition that it was
        // taken from.
        auto result = work(*engine.api);
        engine.api->Clear();
        Keep(std::move(engine));
        return result;
    }

    // Reaches idle engines only. One that is lent out at this moment comes back to the pool when
    // its work is done.
    void Clear() {
        const std::lock_guard lock(m_mutex);
        m_idle.clear();
    }

private:
    struct Engine {
        EngineData data;
        std::unique_ptr<TessBaseAPI> api;
    };

    // Engines start under the lock, because starting one touches Tesseract's global parameters.
    Engine Take(const EngineData& data) {
        const std::lock_guard lock(m_mutex);
        // Folder and language must both match as text, so "eng+deu" and "deu+eng" are two
        // different engines. Threads that want the same language at once each get their own.
        const auto kept = std::ranges::find(m_idle, data, &Engine::data);
        if (kept == m_idle.end()) return {data, StartEngine(data)};
        Engine engine = std::move(*kept);
        m_idle.erase(kept);
        return engine;
    }

    void Keep(Engine engine) {
        const std::lock_guard lock(m_mutex);
        // The front is the engine that came back longest ago. With A, B, C and D idle, the return
        // of E leaves B, C, D and E. Only idle engines count, so more than this may be at work.
        if (m_idle.size() == kMaxKeptEngines) m_idle.erase(m_idle.begin());
        m_idle.push_back(std::move(engine));
    }

    std::mutex m_mutex;
    std::vector<Engine> m_idle;  // the one that was used last is last
};

EnginePool& Engines() {
    static Immortal<EnginePool> pool;
    return *pool;
}

UniquePix ToPix(const DibView& image) {
    // A longer side of 32767 pixels still passes; 32768 throws before the grey copy is made.
    if (std::max(image.Width(), image.Height()) > INT16_MAX) throw RasterError("The image is too large");
    UniquePix pix = GrayPixFromDib(image);
    // Tesseract works out font sizes in points from the resolution.
    pixSetResolution(pix.get(), image.XDpi(), image.YDpi());
    return pix;
}

tesseract::PageSegMode SegmentationOf(uint32_t layout) {
    switch (layout) {
    case OCR_LAYOUT_COLUMN: return tesseract::PSM_SINGLE_COLUMN;
    case OCR_LAYOUT_BLOCK: return tesseract::PSM_SINGLE_BLOCK;
    case OCR_LAYOUT_LINE: return tesseract::PSM_SINGLE_LINE;
    case OCR_LAYOUT_WORD: return tesseract::PSM_SINGLE_WORD;
    case OCR_LAYOUT_SCATTERED_TEXT: return tesseract::PSM_SPARSE_TEXT;
    // Takes the automatic layout as well as any unknown number.
    default: return tesseract::PSM_AUTO;
    }
}

// The box of the iterator's word, line or block, turned back to where it is on the page.
SOcrRect BoxAt(const tesseract::ResultIterator& at, tesseract::PageIteratorLevel level, const PageText& page) {
    SOcrRect box;
    at.BoundingBox(level, &box.left, &box.top, &box.right, &box.bottom);
    // The page's width and height are those of the image before it was turned upright. At 90
    // degrees on a page 1000 wide, the upright box 50, 100, 250, 130 (left, top, right, bottom)
    // becomes 870, 50, 900, 250. The edges swap roles so that left stays below right and top below
    // bottom.
    switch (page.orientation.degrees) {
    case 90: return {page.width - box.bottom, box.left, page.width - box.top, box.right};
    case 180: return {page.width - box.right, page.height - box.bottom, page.width - box.left, page.height - box.top};
    case 270: return {box.top, page.height - box.right, box.bottom, page.height - box.left};
    default: return box;
    }
}

int FontSizeAt(const tesseract::ResultIterator& at) {
    bool unusedStyle = false;
    int unusedFont = 0;
    int points = 0;
    // Only the size is wanted, so the six style flags share one variable.
    at.WordFontAttributes(&unusedStyle, &unusedStyle, &unusedStyle, &unusedStyle, &unusedStyle, &unusedStyle, &points,
                          &unusedFont);
    return points;
}

void CollectWords(tesseract::ResultIterator& at, PageText& page) {
    // Rules and pictures come as blank words. They start no block and no line.
    bool startsBlock = true;
    bool startsLine = true;
    do {
        startsBlock |= at.IsAtBeginningOf(tesseract::RIL_BLOCK);
        // A new block also starts a new line, without which its list of lines would still be empty
        // when the word is added.
        startsLine |= startsBlock || at.IsAtBeginningOf(tesseract::RIL_TEXTLINE);
        // The caller owns the text that Tesseract returns, and it may be null.
        const std::unique_ptr<char[]> word(at.GetUTF8Text(tesseract::RIL_WORD));
        const std::string_view text = word ? TrimBlanks(word.get()) : "";
        // Goes on to the loop's condition, so the iterator still advances. The flags stay set
        // until a word with text comes, which then opens the block and line.
        if (text.empty()) continue;

        // Blocks and lines are added only when a word is about to go into them, which is why none
        // is ever empty.
        if (std::exchange(startsBlock, false)) page.blocks.push_back({BoxAt(at, tesseract::RIL_BLOCK, page)});
        std::vector<PageLine>& lines = page.blocks.back().lines;
        if (std::exchange(startsLine, false)) lines.push_back({BoxAt(at, tesseract::RIL_TEXTLINE, page)});
        lines.back().words.push_back({std::string(text), BoxAt(at, tesseract::RIL_WORD, page),
                                      at.Confidence(tesseract::RIL_WORD), FontSizeAt(at)});
    } while (at.Next(tesseract::RIL_WORD));
}

PageText ReadPage(PIX* pix, const EngineData& data, uint32_t layout, TextOrientation orientation) {
    // Leptonica turns clockwise, so a page turned by 90 degrees needs 3 more quarters and one
    // turned by 270 needs 1. The remainder makes the 4 of an upright page 0.
    const int quartersBack = (4 - orientation.degrees / kQuarterTurn) % 4;
    const UniquePix upright = Own(quartersBack ? pixRotateOrth(pix, quartersBack) : pixClone(pix));
    return Engines().Run(data, upright.get(), SegmentationOf(layout), [&](TessBaseAPI& api) {
        if (api.Recognize(nullptr) != 0) throw std::runtime_error("The page cannot be recognized");
        // The size is taken from the picture as it came, not from the upright one, because BoxAt
        // maps boxes back with it.
        PageText page{pixGetWidth(pix), pixGetHeight(pix), orientation};
        // Without an iterator the page simply has no blocks.
        if (const std::unique_ptr<tesseract::ResultIterator> at(api.GetIterator()); at) CollectWords(*at, page);
        return page;
    });
}

TextOrientation OrientationOf(PIX* pix, const std::string& folder) {
    return Engines().Run({folder, kOrientationData}, pix, tesseract::PSM_OSD_ONLY, [](TessBaseAPI& api) {
        TextOrientation found;
        const bool known = api.DetectOrientationScript(&found.degrees, &found.confidence, nullptr, nullptr);
        // A failed detection or one without confidence counts as upright with confidence 0, not as
        // an error.
        return known && found.confidence > 0 ? found : TextOrientation{};
    });
}

// The confidence of all the page's characters together.
float Legibility(const PageText& page) {
    float sum = 0;
    for (const PageBlock& block : page.blocks) {
        for (const PageLine& line : block.lines) {
            for (const PageWord& word : line.words) {
                // Weighted by the length in bytes: "hello" at 90 adds 450, while "a" at 95 adds
                // only 95. A reading that finds much text thus beats one with a few sure scraps.
                sum += word.confidence * word.text.size();
            }
        }
    }
    return sum;
}

}  // namespace

PageText ReadUprightPage(const DibView& image, const EngineData& data, uint32_t layout) {
    // Takes the page as upright without looking, so no orientation data is needed.
    return ReadPage(ToPix(image).get(), data, layout, {});
}

TextOrientation FindOrientation(const DibView& image, const std::string& folder) {
    return OrientationOf(ToPix(image).get(), folder);
}

PageText ReadTurnedPage(const DibView& image, const EngineData& data) {
    const UniquePix pix = ToPix(image);
    const TextOrientation orientation = OrientationOf(pix.get(), data.folder);
    PageText page = ReadPage(pix.get(), data, OCR_LAYOUT_AUTOMATIC, orientation);
    // An upright answer needs no second reading, since it would be the same one.
    if (orientation.degrees == 0 || orientation.confidence >= kSureOrientation) return page;

    // A mere guess must not spoil a page that was upright.
    PageText unturned = ReadPage(pix.get(), data, OCR_LAYOUT_AUTOMATIC, {});
    // On a tie the detected orientation stands.
    return Legibility(unturned) > Legibility(page) ? unturned : page;
}

std::vector<std::string> ListLanguages(const std::string& folder) {
    std::vector<std::string> languages;
    for (const SFolderEntry& entry : ListFolder(folder)) {
        if (!entry.name.ends_with(kDataExtension)) continue;
        std::string name = entry.name.substr(0, entry.name.size() - kDataExtension.size());
        // Orientation data lies in the same folder but is no language to read, so
        // "eng.traineddata" is listed as "eng" and the orientation file is left out.
        if (name != kOrientationData) languages.push_back(std::move(name));
    }
    return languages;
}

const char* EngineVersion() {
    return TessBaseAPI::Version();
}

void ReleaseEngines() {
    Engines().Clear();
}
