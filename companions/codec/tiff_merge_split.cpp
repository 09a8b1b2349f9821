#include <deque>
#include <span>

#include "entry_support.h"
#include "foundation/files.h"
#include "foundation/paths.h"
#include "tiff_documents.h"

namespace {

template <class Body>
int32_t RunSettingLastError(Body body) {
    uint32_t lastError = ERROR_SUCCESS;
    const int32_t result = RunGuarded({.lastError = &lastError}, QVIMG_TIFF_WRITE_FAILED, body);
    ::SetLastError(lastError);
    return result;
}

// Every failure becomes a ModuleError that blames the source.
template <class Source>
TiffSource OpenSource(Source source) {
    try {
        return TiffSource(source);
    } catch (const WindowsError& error) {
        throw ModuleError(QVIMG_NOT_AN_IMAGE, error.what(), error.SystemError());
    } catch (const RasterError& error) {
        throw ModuleError(QVIMG_NOT_AN_IMAGE, error.what());
    }
}

std::string PartPath(std::string_view source, std::string_view destination, uint32_t number) {
    const std::string pattern =
        IsExistingFolder(destination) ? JoinPath(destination, GetFileName(source)) : std::string(destination);
    return NumberedPartPath(pattern, number, ".tif");
}

// The first source that fails is blamed in `results`, and nothing is written.
template <class Source>
int32_t Merge(const char* destination, std::span<const Source> sources, uint32_t* results, uint16_t compression,
              uint32_t quality) {
    return RunSettingLastError([&] {
        RequireArgument(destination && results);
        const TiffCoding coding = TiffCodingOf(compression, quality);
        TiffTarget target(destination, TiffTarget::IfExists::Replace);
        for (size_t index = 0; index < sources.size(); ++index) {
            try {
                target.CopyAllPages(OpenSource(sources[index]).Reader(), coding);
            } catch (const ModuleError& error) {
                results[index] = error.Code();
                throw;
            }
        }
        target.Commit();
    });
}

// A split that fails leaves no part: each is written beside its place, and they are put in their places once every page
// has been read. `partPath` names the part of each number.
void Split(TiffSource& tiff, int32_t pagesPerFile, uint32_t* fileCount, const auto& partPath) {
    TiffReader& reader = tiff.Reader();
    std::deque<TiffTarget> parts;
    for (int page = 0; page < reader.PageCount();) {
        TiffTarget& part =
            parts.emplace_back(partPath(static_cast<uint32_t>(parts.size() + 1)), TiffTarget::IfExists::Replace);
        do {
            part.CopyPage(reader, page++, TiffCoding{});
        } while (page < reader.PageCount() && part.Writer().PageCount() < pagesPerFile);
    }
    for (TiffTarget& part : parts) {
        part.Commit();
        ++*fileCount;
    }
}

}  // namespace

int32_t MergeTiff(const char* destination, uint32_t mode, const char* const* sources, uint32_t* results, uint32_t count,
                  void*, void*, void*, void*, uint16_t compression, uint32_t quality) {
    if (mode != QVIMG_MERGE_REPLACE || !sources) return RunSettingLastError([] { RequireArgument(false); });
    return Merge(destination, std::span(sources, count), results, compression, quality);
}

int32_t MergeTiffFiles(const char* destination, void* const* sources, uint32_t* results, uint32_t count,
                       uint16_t compression, uint32_t quality) {
    if (!sources) return RunSettingLastError([] { RequireArgument(false); });
    return Merge(destination, std::span(sources, count), results, compression, quality);
}

int32_t SplitTiff(const char* source, int32_t pagesPerFile, const char* destination, uint32_t* fileCount) {
    return RunSettingLastError([&] {
        RequireArgument(destination && *destination && fileCount);
        *fileCount = 0;
        TiffSource tiff = OpenSource(source);
        Split(tiff, pagesPerFile, fileCount, [&](uint32_t number) { return PartPath(source, destination, number); });
    });
}

int32_t SplitTiffFile(void* source, int32_t pagesPerFile, const char* destination, uint32_t* fileCount) {
    return RunSettingLastError([&] {
        RequireArgument(destination && *destination && fileCount && !IsExistingFolder(destination));
        *fileCount = 0;
        TiffSource tiff = OpenSource(source);
        Split(tiff, pagesPerFile, fileCount,
              [&](uint32_t number) { return NumberedPartPath(destination, number, ".tif"); });
    });
}
