// Lets the end-to-end tests call the codec front. Images come and go as packed DIBs in files. Sources are opened here
// and reach the front as the service's do: as the bytes of a read-only view, or as the open files.
//
//     decode FILE...                                          writes FILE.0.dib, FILE.1.dib, ...
//     bmp|jpeg|png OUT DIB NUMBER                             with that bit depth, quality or level
//     tiff OUT create|append|memory COMPRESSION ITEM...       an item is a DIB, or TAG=FILE with the tag's value
//     merge OUT SOURCE...
//     split OUT SOURCE PAGES
//
// Prints the result of the operation (of each, for decode), then the most memory that was ever in use, in MiB.
#include "foundation/win32.h"

#include <psapi.h>

#include <cstdio>

#include "addons/codec_front.h"
#include "foundation/files.h"
#include "foundation/text_encoding.h"
#include "imagestore/image_cache.h"
#include "imagestore/image_list.h"

namespace {

using Arguments = std::span<const std::string>;

void Print(ErrorCode code) {
    std::printf("%d\n", ToInt(code));
}

ErrorCode Store(const AddOnResult<GlobalBlock>& file, const std::string& path) {
    return file ? WriteBufferToFile(path, file.value) : file.code;
}

ErrorCode Decode(const std::string& path) {
    CImaging codec;
    int pages = 0;
    codec.SetPageHandler([&](SPageRecord& page, PageEventKind kind) {
        if (kind != PageEventKind::DecodedPage) return;
        page.result = WriteBufferToFile(path + "." + std::to_string(pages++) + ".dib", page.dib);
    });
    const std::optional<FileView> file = FileView::Of(OpenFileForReading(path));
    return file ? codec.LoadMultiImageFromMem(file->bytes()) : ErrorCode::FileReadError;
}

ErrorCode Merge(const std::string& destination, Arguments sources) {
    std::vector<UniqueHandle> opened;
    std::vector<HANDLE> files;
    for (const std::string& source : sources) {
        files.push_back(opened.emplace_back(OpenFileForReading(source)).get());
    }
    return CImaging().MergeTiff(destination, files).code;
}

ErrorCode WriteTiff(const std::string& path, const std::string& mode, uint32_t compression, Arguments items) {
    CMultiImageTWAIN list;
    const auto cache = std::make_shared<CImageCache>(list);
    std::vector<CCachedImagePtr> images;
    std::vector<GlobalBlock> tagValues;
    TiffOptions options{.compression = compression, .quality = 95};
    for (const std::string& item : items) {
        if (const size_t equals = item.find('='); equals != std::string::npos) {
            tagValues.push_back(ReadFileToGlobal(item.substr(equals + 1)));
            options.tags.push_back({static_cast<uint32_t>(std::stoul(item)), tagValues.back()});
        } else {
            images.push_back(std::make_shared<CCachedImage>(cache, ReadFileToGlobal(item)));
        }
    }
    if (mode == "memory") return Store(CImaging().SaveToTiff(images, options), path);
    return CImaging().SaveToTiffFile(path, mode == "append" ? TiffWriteMode::Append : TiffWriteMode::Create, images,
                                     options);
}

ErrorCode Write(const std::string& command, const std::string& path, Arguments rest) {
    CImaging codec;
    if (command == "merge") return Merge(path, rest);
    const int number = std::stoi(rest[1]);
    if (command == "split") return codec.SplitTiff(OpenFileForReading(rest[0]).get(), number, path).code;
    if (command == "tiff") return WriteTiff(path, rest[0], number, rest.subspan(2));
    const GlobalBlock dib = ReadFileToGlobal(rest[0]);
    if (command == "bmp") return Store(codec.SaveDIBToBmp(dib, number), path);
    if (command == "jpeg") return Store(codec.SaveDIBToJpeg(dib, number), path);
    return Store(codec.SaveDIBToPng(dib, number), path);
}

}  // namespace

int wmain(int count, wchar_t** words) {
    std::vector<std::string> texts;
    for (int index = 1; index < count; ++index) {
        texts.push_back(WStringToUtf8(words[index]));
    }
    const Arguments arguments(texts);
    if (arguments.size() < 2) return 1;

    if (arguments[0] == "decode") {
        for (const std::string& path : arguments.subspan(1)) {
            Print(Decode(path));
        }
    } else {
        Print(Write(arguments[0], arguments[1], arguments.subspan(2)));
    }
    PROCESS_MEMORY_COUNTERS memory{};
    ::GetProcessMemoryInfo(::GetCurrentProcess(), &memory, sizeof memory);
    std::printf("%zu\n", static_cast<size_t>(memory.PeakWorkingSetSize >> 20));
    return 0;
}
