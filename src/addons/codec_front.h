// CImaging: the front of the codec module. Make one on the stack, set the page handler where pages or progress are
// wanted, and call one operation. Fronts on different threads do not disturb each other. Paths are UTF-8.
//
// Every operation leaves the module's system error as the thread's last error, and may fail with
// ImageModuleLoadFailed (GetErrorString() says what is missing) or, unless it says otherwise, the module's own code.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "addons/addon_base.h"
#include "addons/addon_result.h"
#include "addons/image_format.h"
#include "addons/page_event.h"
#include "imagestore/cached_image.h"

// Raw pixels as a canvas holds them: red, green, blue and alpha, the top row first.
struct RgbaFormat {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t bitDepth = 24;  // of the DIB to make
    uint32_t xDpi = 96;
    uint32_t yDpi = 96;
};

struct DibMetaData {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t bitDepth = 0;
    bool isGray = false;  // 8 bits with a palette of greys
};

// A value that is a text with its terminator is written as text, any other as bytes.
struct TiffTag {
    uint32_t id = 0;
    ByteView value;
};

struct TiffOptions {
    uint32_t compression = 0;  // a value of TIFF's Compression tag; 0 suits each page's depth
    uint32_t quality = 80;     // of JPEG compression
    std::vector<TiffTag> tags;
};

enum class TiffWriteMode { Create, Append };

class CImaging : public CAddOnBase {
public:
    CImaging() : CAddOnBase(AddOnType::Codec) {}

    void SetPageHandler(PageHandler handler) { m_pageHandler = std::move(handler); }

    // The source kind of decoded pages. While it is Undetected the next decode sniffs it, once for the front's life.
    void SetFormat(ImageFileType format) { m_format = format; }

    // Raise DecodedPage, then Progress, for each page. Fail with the code by which the handler refused a page, with
    // ImageTooLarge for a page larger than a DIB may be, and else with ImageReadError; earlier pages stay delivered.
    ErrorCode LoadMultiImageFromMem(ByteView file);
    // The first page only, without events. Fails with ImageTooLarge or ImageReadError.
    AddOnResult<GlobalBlock> DecodeToDIB(ByteView file);

    // Fail with ImageReadError. The second raises its DIB as DecodedPage and answers the handler's result.
    AddOnResult<GlobalBlock> RGBAToDIB(ByteView pixels, const RgbaFormat& format);
    ErrorCode RGBAToPages(ByteView pixels, const RgbaFormat& format);

    AddOnResult<DibMetaData> GetDIBMetaData(ByteView dib);

    // The bytes of a file. A `bitDepth` of 0 keeps the DIB's; a `level` of -1 leaves the choice to the module.
    AddOnResult<GlobalBlock> SaveDIBToBmp(ByteView dib, uint32_t bitDepth = 0);
    AddOnResult<GlobalBlock> SaveDIBToJpeg(ByteView dib, uint32_t quality);
    AddOnResult<GlobalBlock> SaveDIBToPng(ByteView dib, int32_t level = -1);

    AddOnResult<int32_t> GetTiffPageCountFromMem(ByteView file);

    // Raise Progress before each page, and let go of each image once it is written. Fail with SaveFileFailed, also for
    // an image whose DIB cannot be had, or with AddOnFailed. A failure leaves the path as it was.
    AddOnResult<GlobalBlock> SaveToTiff(std::vector<CCachedImagePtr> images, const TiffOptions& options);
    ErrorCode SaveToTiffFile(const std::string& path, TiffWriteMode mode, std::vector<CCachedImagePtr> images,
                             const TiffOptions& options);

    // Both take sources that were opened and judged, which the module reads through those very files; a null handle
    // stands for one that could not be opened, which fails as a missing file does.
    // The merge's value is the number of the first source that the module could not use, if any.
    // The split writes "name_1.tif", "name_2.tif", ... for a destination of "name.tif", which is no folder; its value
    // is the number of files.
    AddOnResult<std::optional<size_t>> MergeTiff(const std::string& destination, std::span<const HANDLE> sources);
    AddOnResult<uint32_t> SplitTiff(HANDLE source, int32_t pagesPerFile, const std::string& destination);

private:
    class Call;

    PageHandler m_pageHandler;
    ImageFileType m_format = ImageFileType::Undetected;
};
