#include <deque>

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
TiffSource OpenSource(const char* path) {
    try {
        return TiffSource(path);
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

}  // namespace

int32_t MergeTiff(const char* destination, uint32_t mode, const char* const* sources, uint32_t* results, uint32_t count,
                  void*, void*, void*, void*, uint16_t compression, uint32_t quality) {
    return RunSettingLastError([&] {
        RequireArgument(destination && mode == QVIMG_MERGE_REPLACE && sources && results);
        const TiffCoding coding = TiffCodingOf(compression, quality);
        TiffTarget target(destination, TiffTarget::IfExists::Replace);
        for (uint32_t index = 0; index < count; ++index) {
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
// has been read.
int32_t SplitTiff(const char* source, int32_t pagesPerFile, const char* destination, uint32_t* fileCount) {
    return RunSettingLastError([&] {
        RequireArgument(destination && *destination && fileCount);
        *fileCount = 0;
        TiffSource tiff = OpenSource(source);
        TiffReader& reader = tiff.Reader();
        std::deque<TiffTarget> parts;
        for (int page = 0; page < reader.PageCount();) {
            TiffTarget& part = parts.emplace_back(
                PartPath(source, destination, static_cast<uint32_t>(parts.size() + 1)), TiffTarget::IfExists::Replace);
            do {
                part.CopyPage(reader, page++, TiffCoding{});
            } while (page < reader.PageCount() && part.Writer().PageCount() < pagesPerFile);
        }
        for (TiffTarget& part : parts) {
            part.Commit();
            ++*fileCount;
        }
    });
}
