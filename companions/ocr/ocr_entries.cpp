/*
 * Recognizes whole files for C callers and answers with two blocks, the document and a packed tree
 * of words. OCRFile4 and OCRMemory4 differ only in how they get their input; RecognizeFiles does
 * the rest. It splits each input into pages, reads each as upright, and gives the text to both the
 * tree and the document. Unnamed parameters are accepted and ignored.
 */
#include <corvantis/ocr.h>

#include "document.h"
#include "engine.h"
#include "raster/barrier.h"
#include "raster/file.h"
#include "raster/formats.h"

namespace {

constexpr int32_t kFailed = -1;

// What both entries take besides their input.
struct Request {
    uint64_t* documentSize;
    void** tree;
    uint32_t* treeSize;
    uint32_t format;
    const char* dataFolder;
    const char* language;
    uint32_t layout;
};

// `readFile(index)` gives the bytes of an input.
void* RecognizeFiles(const Request& request, uint32_t fileCount, auto readFile) {
    // All three outputs are required, and they are checked before any work starts.
    if (fileCount == 0 || !request.documentSize || !request.tree || !request.treeSize) return nullptr;
    if (!request.dataFolder || !request.language) return nullptr;

    // Lives outside the guarded work, so a failure before it is filled makes the entry return
    // null.
    GlobalBlock answer;
    RunGuarded({}, kFailed, [&] {
        const auto document = ResultDocument::Create(request.format);
        // One set for each input, at the same index, however many pages the input has.
        std::vector<OcrPageSet> pageSets(fileCount);
        for (uint32_t index = 0; index < fileCount; ++index) {
            ForEachPage(readFile(index), [&](const DibView& image) {
                const PageText text = ReadUprightPage(image, {request.dataFolder, request.language}, request.layout);
                pageSets[index].push_back(ToTree(text));
                document->AddPage(image, text);
            });
        }
        GlobalBlock tree = PackRecord(pageSets);
        if (!tree) throw std::bad_alloc();
        // The outputs are written only after the tree is packed and the document finished, so a
        // failure in either leaves them untouched.
        answer = document->Finish();
        *request.documentSize = answer.size();
        *request.treeSize = static_cast<uint32_t>(tree.size());
        *request.tree = tree.release();
    });
    return answer.release();
}

}  // namespace

void* OCRFile4(uint32_t fileCount, const char* const* paths, uint64_t* documentSize, void** tree, uint32_t* treeSize,
               const char*, uint32_t format, const char* dataFolder, const char* language, uint32_t layout, const char*,
               uint32_t, uint32_t, double, int32_t, int32_t) {
    if (!paths) return nullptr;
    return RecognizeFiles({documentSize, tree, treeSize, format, dataFolder, language, layout}, fileCount,
                          [&](uint32_t index) { return ModuleFile(paths[index], ModuleFile::Access::Read).ReadAll(); });
}

void* OCRMemory4(uint32_t fileCount, const void* file, const uint64_t* fileSize, uint64_t* documentSize, void** tree,
                 uint32_t* treeSize, const char*, uint32_t format, const char* dataFolder, const char* language,
                 uint32_t layout, const char*, uint32_t, uint32_t, double, int32_t, int32_t) {
    // Takes a single input, so the size is read from the first element alone and the index goes
    // unused.
    if (fileCount != 1 || !file || !fileSize) return nullptr;
    return RecognizeFiles({documentSize, tree, treeSize, format, dataFolder, language, layout}, fileCount,
                          [&](uint32_t) { return ByteView(static_cast<const uint8_t*>(file), *fileSize); });
}
