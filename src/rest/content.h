// Turns the pages of a job or a document into the bytes of an answer, as a request asks for them.
//
// The readers give nothing for a value that is refused. The builders give a false block when they fail, and leave the
// reason as the error of the client that they were given. Encoder settings stay on that client.
#pragma once

#include <json/value.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "foundation/global_block.h"
#include "imagestore/document_requests.h"
#include "rest/replies.h"

class CTwainClient;
class TwainTask;

// The first five have the numbers of ImageFileType.
enum class ContentType : int32_t {
    Bmp = 0,
    Jpeg = 1,
    Tiff = 2,
    Png = 3,
    Pdf = 4,
    Dib = 16,     // the packed DIB itself
    Stored = 17,  // the bytes of a document's first page as they were stored
};

// By its MIME type, in any case.
std::optional<ContentType> ContentTypeToImageType(std::string_view mimeType);

struct ContentRequest {
    static constexpr int32_t kProportional = -1;

    ContentType type = ContentType::Pdf;
    std::optional<uint32_t> quality = 80;  // nothing leaves the client's
    // Each page is turned within its frame, then scaled, then resampled to the width and height.
    double rotation = 0;
    double scaleFactor = 1;
    int32_t width = kProportional;
    int32_t height = kProportional;
    Json::Value pdfSettings = {};  // its "compression" also counts for a TIFF
    // How long the rendering may wait for image memory that other requests hold; 0 for a minute.
    uint32_t roomWaitMs = 0;
    // Whose share of the image memory it takes: the origin of the page that asks, as the host gives it.
    std::string roomOwner = {};
};

// ---- Reading a query. A source may also be a JSON body. ----

// "type", "quality", "width", "height", "scaleFactor" and "rotation".
std::optional<ContentRequest> ReadImageQuery(const Json::Value& query, ContentType defaultType = ContentType::Pdf);
// Null when the source has none of them.
std::optional<Json::Value> ReadPdfSettings(const Json::Value& source);
// "pages": uids, or indices and ranges of them, with commas between. No keys when it is absent.
std::optional<PageSelection> ReadPagesQuery(const Json::Value& query);
// The same for a list that has been split. More than kMaxNumberRangeLength pages are refused.
std::optional<PageSelection> ExpandPageKeys(std::span<const std::string> keys);

// All three, for the routes that answer with many pages.
struct ContentQuery {
    ContentRequest content;
    PageSelection pages;
};
std::optional<ContentQuery> ReadContentQuery(const Json::Value& query);

// ---- Building ----
//
// Each builder first reserves, from the image memory that every request shares, what its images and its file will
// take. One that finds no room within the request's wait fails with Busy.

// Of the task's images, which stay as they are. None stands for all in a PDF or a TIFF; other types take exactly one.
RenderedContent BuildJobContent(TwainTask& task, const ContentRequest& request, std::span<const int32_t> images);

// Of every image of a client that nobody else uses: they are transformed in place. A type of one page takes the first.
RenderedContent BuildClientContent(CTwainClient& client, const ContentRequest& request);

struct DocumentContent : RenderedContent {
    std::string type = {};  // only of stored bytes
};

// Loads the pages into such a client, and builds its content. No keys stand for all pages, or for the first. A document
// that holds something other than an image gives that, as it was stored.
DocumentContent BuildDocRawContent(CTwainClient& client, const ContentRequest& request, const DocumentAccess& document,
                                   PageSelection pages);
