/*
 * Renders pages as a file in memory, after turning, scaling and resizing them where a request asks
 * for it. The document builder imports stored pages into a client and goes on through the client
 * builder, unless it answers with the stored bytes. The client and job builders estimate the peak
 * memory, reserve it, and only then transform and encode; the reservation travels with the
 * finished file. A job's pages are transformed as copies in a scratch client, while the client
 * builder changes its pages in place. Errors end up on the client that was passed in, so scratch
 * errors are copied back.
 */
#include "rest/content.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <mutex>
#include <vector>

#include "client/twain_client.h"
#include "dispatch/twain_task.h"
#include "foundation/immortal.h"
#include "foundation/json.h"
#include "foundation/log.h"
#include "imaging/dib.h"
#include "imaging/image_memory.h"
#include "rest/documents.h"
#include "service/settings.h"

namespace {

constexpr uint32_t kResampleMethod = 5;

// The encoder's settings belong to the client, so a request keeps others out from setting them to using them.
struct EncoderUse {
    std::mutex lock;
};

bool TakesManyPages(ContentType type) {
    return type == ContentType::Pdf || type == ContentType::Tiff;
}

bool RefuseManyPages(CTwainClient& client) {
    LogDebug("current type only support single page");
    return client.Fail(ErrorCode::InvalidParameter);
}

// The JPEG quality is set even when there are no other settings. With empty settings the function
// stops there, so PDF settings from an earlier call on this client stay in force.
bool ApplyEncoderSettings(CTwainClient& client, const ContentRequest& request) {
    Json::Value settings = request.pdfSettings;
    if (request.quality) client.SetJPEGQuality(static_cast<int32_t>(*request.quality));
    if (settings.empty()) return true;

    if (request.quality) settings["quality"] = *request.quality;
    // The type is tested first for a reason: operator[] on a non-const value adds a null member
    // when the key is absent, and the short circuit keeps that out of the settings serialized for
    // a PDF.
    if (request.type == ContentType::Tiff && settings["compression"].isInt()) {
        client.SetTIFFCompressionType(settings["compression"].asInt());
    }
    if (request.type != ContentType::Pdf || client.SetPDFSettings(SerializeJson(settings))) return true;
    LogDebug("failed to set pdf settings");
    return client.Fail(ErrorCode::InvalidParameter);
}

// ---- Transforming ----

bool HasSize(const ContentRequest& request) {
    return request.width != ContentRequest::kProportional || request.height != ContentRequest::kProportional;
}

bool AsksForTransformation(const ContentRequest& request) {
    return HasSize(request) || request.scaleFactor != 1 || request.rotation != 0;
}

// A NaN fails both comparisons and is refused. The upper bound has to be checked before the sides
// are cast to int, as casting a larger double is undefined. Half of a 1-pixel side is 0.5 and is
// refused, not raised to 1.
bool AreSidesAllowed(double width, double height) {
    const auto fits = [](double side) { return side >= 1 && side <= INT32_MAX; };
    return fits(width) && fits(height);
}

struct RequestedSides {
    double width;
    double height;
};

// A side that the request leaves open keeps the image's aspect.
RequestedSides SidesAsked(double imageWidth, double imageHeight, const ContentRequest& request) {
    // At least one side must be given, which callers ensure through HasSize. For a 3000x2000 image
    // and a width of 1000, the aspect is 1.5 and the height 666.67, rounded to 667. A 10000x10
    // image at width 100 would round to height 0, so it is raised to 1. With both sides given, the
    // aspect is not used.
    const double aspect = imageWidth / imageHeight;
    double width = request.width;
    double height = request.height;
    if (request.width == ContentRequest::kProportional) width = std::max(1.0, std::round(height * aspect));
    if (request.height == ContentRequest::kProportional) height = std::max(1.0, std::round(width / aspect));
    return {width, height};
}

// The sides are cut to whole pixels.
bool Resample(CTwainClient& client, int32_t image, double width, double height) {
    if (!AreSidesAllowed(width, height)) return client.Fail(ErrorCode::InvalidValue);
    LogDebug("change image size to %d-%d", static_cast<int>(width), static_cast<int>(height));
    return client.ChangeImageSize(image, static_cast<int>(width), static_cast<int>(height), kResampleMethod);
}

bool Scale(CTwainClient& client, int32_t image, double factor) {
    return Resample(client, image, client.GetImageWidth(image) * factor, client.GetImageHeight(image) * factor);
}

bool Resize(CTwainClient& client, int32_t image, const ContentRequest& request) {
    const auto [width, height] = SidesAsked(client.GetImageWidth(image), client.GetImageHeight(image), request);
    return Resample(client, image, width, height);
}

// TransformedSides repeats these steps to estimate memory, so a change of order, arithmetic or
// depth here must be made there too. A failure leaves the steps already done on the image.
bool Transform(CTwainClient& client, int32_t image, const ContentRequest& request) {
    if (request.rotation != 0) {
        LogDebug("rotate image %f", request.rotation);
        if (!client.Rotate(image, static_cast<float>(request.rotation), /*keepSize=*/true)) return false;
    }
    if (request.scaleFactor != 1 && !Scale(client, image, request.scaleFactor)) return false;
    return !HasSize(request) || Resize(client, image, request);
}

// ---- Room ----

constexpr std::chrono::milliseconds kDefaultRoomWait{60'000};

struct ImageSides {
    int64_t width = 0;
    int64_t height = 0;
    int bitCount = 0;
};

// The colour table has 2 entries at 1 bit, 256 at 8 bits and none above 8. The stride is widened
// to 64 bits before it is multiplied by the height, so a large image does not overflow 32 bits.
uint64_t BytesOf(const ImageSides& sides) {
    const uint64_t colors = sides.bitCount <= 8 ? uint64_t{1} << sides.bitCount : 0;
    const uint64_t pixels = static_cast<uint64_t>(DibStride(sides.width, sides.bitCount)) * sides.height;
    return sizeof(BITMAPINFOHEADER) + colors * sizeof(RgbQuad) + pixels;
}

// The sides that each step of Transform makes, in its order and by its arithmetic, up to one that would be refused
// before it allocates anything.
std::vector<ImageSides> TransformedSides(ImageSides sides, const ContentRequest& request) {
    std::vector<ImageSides> steps;
    // Takes the sides uncut, so that the range check sees the same doubles as in Resample. On
    // success it also replaces `sides`, from which the next step and its depth are then worked
    // out.
    const auto step = [&](double width, double height, int bitCount) {
        if (!AreSidesAllowed(width, height)) return false;
        const ImageSides next{static_cast<int64_t>(width), static_cast<int64_t>(height), bitCount};
        if (!IsDibSizeAllowed(next.width, next.height, next.bitCount)) return false;
        steps.push_back(sides = next);
        return true;
    };
    // Turning and resampling may add grey levels to a bilevel page; shrinking averages into 24 bits.
    const auto resampledDepth = [&](double width, double height) {
        // A 1-bit page that shrinks on either side counts as 24 bits, while an 8-bit page that
        // grows stays at 8. The maximum keeps a 32-bit page from being counted as less than it is.
        return width < sides.width || height < sides.height ? std::max(sides.bitCount, 24) : sides.bitCount;
    };
    if (request.rotation != 0 && !step(sides.width, sides.height, std::max(sides.bitCount, 8))) return steps;
    if (request.scaleFactor != 1) {
        const double width = sides.width * request.scaleFactor;
        const double height = sides.height * request.scaleFactor;
        if (!step(width, height, resampledDepth(width, height))) return steps;
    }
    if (HasSize(request)) {
        const auto [width, height] = SidesAsked(sides.width, sides.height, request);
        // The result is not needed, since this is the last step and a refused one has added
        // nothing to the list.
        step(width, height, resampledDepth(width, height));
    }
    return steps;
}

// What a rendering holds at its peak. Pages are transformed one after another, and each step holds the image that it
// starts from beside the one that it makes; the file is taken to be no larger than the pixels that it encodes, and
// is made while they are all held. Pages that were made for the rendering (`pagesAreOwn`, as those read from a
// document) are held from the start; of a job's pages, a transformation holds copies and an encoding none.
uint64_t RenderingBytes(CTwainClient& client, std::span<const int32_t> images, const ContentRequest& request,
                        bool pagesAreOwn) {
    std::vector<ImageSides> sources;
    for (const int32_t image : images) {
        const BITMAPINFOHEADER header = client.GetImageHeader(image);
        // A DIB stored top-down has a negative height, which would spoil the byte count.
        sources.push_back({header.biWidth, std::abs(header.biHeight), header.biBitCount});
    }
    const bool copies = !pagesAreOwn && AsksForTransformation(request);
    uint64_t held = 0;
    if (pagesAreOwn) {
        for (const ImageSides& source : sources)
            held += BytesOf(source);
    }
    uint64_t peak = held;
    uint64_t file = 0;
    // Take two pages of 10 bytes that each shrink to 4 in one step. Own pages start with 20 held,
    // peak at 24 and end with 8 held. A job's copies start at 0, peak at 14 for the first page and
    // at 4 + 10 + 4 = 18 for the second.
    for (const ImageSides& source : sources) {
        uint64_t current = BytesOf(source);
        if (copies) held += current;
        for (const ImageSides& sides : TransformedSides(source, request)) {
            const uint64_t next = BytesOf(sides);
            peak = std::max(peak, held + next);
            held = held - current + next;
            current = next;
        }
        file += current;
    }
    // Encoding may need more than any transformation did: a job's two untransformed pages of 10
    // bytes hold nothing, but their file counts for 20.
    return std::max(peak, held + file);
}

// Nothing comes back when the wait runs out, and the client then has the Busy error. The caller
// must keep the reservation for as long as the images and the file exist, which is why the
// builders move it into their result.
std::optional<CMemoryBudget::Reservation> ReserveRoom(CTwainClient& client, std::span<const int32_t> images,
                                                      const ContentRequest& request, bool pagesAreOwn) {
    const uint64_t bytes = RenderingBytes(client, images, request, pagesAreOwn);
    const auto wait = request.roomWaitMs ? std::chrono::milliseconds(request.roomWaitMs) : kDefaultRoomWait;
    std::optional<CMemoryBudget::Reservation> room = ImageMemoryBudget().Reserve(bytes, wait, request.roomOwner);
    if (!room) {
        LogDebug("no room for a rendering of %llu bytes", static_cast<unsigned long long>(bytes));
        client.Fail(ErrorCode::Busy);
    }
    return room;
}

// ---- Encoding ----

GlobalBlock FailWith(CTwainClient& client, ErrorCode code) {
    client.Fail(code);
    return {};
}

// A transformation that says why it was refused, as for a size out of range, keeps its reason.
GlobalBlock FailTransformation(CTwainClient& client) {
    if (client.GetErrorCode() == ErrorCode::Success) client.Fail(ErrorCode::NoImage);
    return {};
}

// Also called after a success, so the target then takes over the source's state whatever it held
// before.
void CopyError(const CTwainClient& from, CTwainClient& to) {
    to.SetErrorCode(from.GetErrorCode(), from.GetSubErrorCode());
    to.SetErrorString(from.GetErrorDetail());
}

// The images must not be empty, because a DIB is cloned from the first one. Stored and Dib have to
// be dealt with before the cast, as only the other five types share their numbers with
// ImageFileType.
GlobalBlock Encode(CTwainClient& client, std::span<const int32_t> images, ContentType type) {
    if (type == ContentType::Stored) return FailWith(client, ErrorCode::InvalidParameter);
    if (type == ContentType::Dib) return client.CloneImageData(images.front());
    GlobalBlock file = client.EncodeImagesToBlob(images, static_cast<ImageFileType>(type));
    LogDebug("SaveImagesInMemory return %p", file.get());
    return file;
}

// Each copy is transformed before the next is made, so that small pages never need the room of all the large ones.
GlobalBlock EncodeTransformedCopies(CTwainClient& client, const ContentRequest& request,
                                    std::span<const int32_t> images) {
    // The scratch client owns the copies and releases them on return, so the job's own images are
    // never altered. Being new, it has none of the job client's encoder settings and must be given
    // them itself.
    CTwainClient scratch;
    ApplyEncoderSettings(scratch, request);

    std::vector<int32_t> copies;
    for (const int32_t image : images) {
        GlobalBlock dib = client.CloneImageData(image);
        const auto copy = dib ? scratch.AddImage({.data = std::move(dib)}) : std::nullopt;
        if (!copy) return FailWith(client, ErrorCode::NoImage);
        if (!Transform(scratch, copy->number, request)) {
            FailTransformation(scratch);
            CopyError(scratch, client);
            return {};
        }
        copies.push_back(copy->number);
    }

    GlobalBlock content = Encode(scratch, copies, request.type);
    CopyError(scratch, client);
    return content;
}

// ---- Documents ----

DocumentContent LoadStoredBytes(CTwainClient& client, const DocumentAccess& document) {
    std::optional<StoragePage> page = client.LoadStoragePage(document, "0", /*byUid=*/false);
    return page ? DocumentContent{{std::move(page->data)}, std::move(page->type)} : DocumentContent();
}

}  // namespace

RenderedContent BuildJobContent(TwainTask& task, const ContentRequest& request, std::span<const int32_t> images) {
    CTwainClient& client = task.Client();
    // Clears what an earlier call left, so that an error found afterwards belongs to this
    // rendering.
    client.ClearError();
    if (!TakesManyPages(request.type) && images.size() != 1) {
        RefuseManyPages(client);
        return {};
    }

    const std::vector<int32_t> all = client.GetImageIdList();
    // Only a PDF or a TIFF gets here with an empty list. `images` then views `all`, which must
    // therefore live until the encoding is done. It can still be empty if the client has no
    // images, hence the check below.
    if (images.empty()) images = all;
    if (images.empty() || !std::ranges::all_of(images, [&](int32_t image) { return !!client.GetCachedImage(image); })) {
        LogDebug("image id not exist");
        return {FailWith(client, ErrorCode::NoImage)};
    }

    auto room = ReserveRoom(client, images, request, /*pagesAreOwn=*/false);
    if (!room) return {};
    // Taken after the room is reserved, so that a request waiting for memory does not keep others
    // from the encoder. Without a transformation it is held until Encode has returned, as the
    // settings sit on the shared client.
    std::unique_lock encoder(task.State<EncoderUse>().lock);
    if (!ApplyEncoderSettings(client, request)) return {};
    if (!AsksForTransformation(request)) return {Encode(client, images, request.type), std::move(room)};
    // The copies are encoded with the scratch client's own settings, so other requests need not
    // wait for the transformations.
    encoder.unlock();
    return {EncodeTransformedCopies(client, request, images), std::move(room)};
}

RenderedContent BuildClientContent(CTwainClient& client, const ContentRequest& request) {
    if (!ApplyEncoderSettings(client, request)) return {};
    std::vector<int32_t> images = client.GetImageIdList();
    if (images.empty()) {
        LogDebug("document not ready or no data");
        return {FailWith(client, ErrorCode::NoMoreData)};
    }
    // Must follow the check for an empty list, because resize(1) would otherwise invent an image
    // with the number 0.
    if (!TakesManyPages(request.type)) images.resize(1);

    auto room = ReserveRoom(client, images, request, /*pagesAreOwn=*/true);
    if (!room) return {};
    for (const int32_t image : images) {
        if (!Transform(client, image, request)) return {FailTransformation(client)};
    }
    return {Encode(client, images, request.type), std::move(room)};
}

DocumentContent BuildDocRawContent(CTwainClient& client, const ContentRequest& request, const DocumentAccess& document,
                                   PageSelection pages) {
    if (!TakesManyPages(request.type)) {
        if (pages.keys.size() > 1) {
            RefuseManyPages(client);
            return {};
        }
        if (pages.keys.empty()) pages = {.keys = {"0"}};
    }
    if (request.type == ContentType::Stored) return LoadStoredBytes(client, document);

    // Has to be noted before SpellOutPages fills in the keys. The count below is in turn taken
    // before the keys are moved into the import.
    const bool wantsAll = pages.keys.empty();
    if (!SpellOutPages(client, document, pages)) return {};
    const size_t wanted = pages.keys.size();
    Json::Value result;
    std::string skippedType;
    const bool imported = client.ImportStorageDocuments(document, {.pages = std::move(pages)}, result, &skippedType);
    // InvalidIndex is not final here: the document may still hold a raw page, and otherwise the
    // count below turns the shortage into NoMoreData.
    if (!imported && client.GetErrorCode() != ErrorCode::InvalidIndex) return {};
    // A raw page is the document's only page, and can only be given as it was stored.
    if (!skippedType.empty() && (wantsAll || result["mapImageIds"].empty())) return LoadStoredBytes(client, document);
    if (result["mapImageIds"].size() < wanted) {
        LogDebug("not enough pages to be retrived");
        return {{FailWith(client, ErrorCode::NoMoreData)}};
    }
    return {BuildClientContent(client, request)};
}
