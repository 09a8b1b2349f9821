#include "rest/http_module_services.h"

#include <corvantis/http_module.h>

#include <functional>
#include <vector>

#include "client/twain_client.h"
#include "foundation/base64.h"
#include "foundation/identifiers.h"
#include "foundation/json_members.h"
#include "foundation/log.h"
#include "foundation/secrets.h"
#include "foundation/string_utils.h"
#include "imaging/image.h"
#include "rest/access.h"
#include "rest/content.h"
#include "rest/documents.h"
#include "rest/page_sources.h"
#include "rest/restful_task.h"
#include "rest/service_images.h"
#include "service/environment.h"

namespace {

constexpr std::string_view kRgbType = "image/rgb";
constexpr uint16_t kBgrBits = 24;
constexpr int64_t kRgbaBytes = 4;

// ---- At the boundary ----

// Runs a service for the plug-in, whose code no exception may reach.
int32_t Serve(bool hasArguments, void* context, const std::function<ErrorCode()>& service) {
    if (!hasArguments || !context) return ToInt(ErrorCode::InvalidParameter);
    try {
        return ToInt(service());
    } catch (const std::exception& failure) {
        LogDebug("unhandled exception: %s", failure.what());
        return ToInt(ErrorCode::GeneralFailure);
    }
}

// The same with a client of its own, so that no call finds another's images or settings.
int32_t Serve(bool hasArguments, void* context, const std::function<ErrorCode(CTwainClient&)>& service) {
    return Serve(hasArguments, context, [&] {
        CTwainClient client;
        client.SetImageIdMode(true);
        client.SetImageCacheFolder(GetCacheFolder() + NewUuidString());
        return service(client);
    });
}

const ExternalRequest& RequestOf(void* context) {
    return *static_cast<const ExternalRequest*>(context);
}

std::string TextOrEmpty(const char* text) {
    return text ? text : "";
}

bool IsGiven(const DocumentRef* document) {
    return document && document->uid;
}

bool IsGiven(const SDocRawContent* content) {
    return content && content->data && content->size != 0;
}

DocumentAccess AccessOf(const DocumentRef& document) {
    return {document.uid, TextOrEmpty(document.password)};
}

ByteView ViewOf(const SDocRawContent& content) {
    return {static_cast<const uint8_t*>(content.data), content.size};
}

SDocRawContent RawContentOf(ByteView bytes) {
    return {
        .reserved = nullptr, .data = bytes.data(), .size = static_cast<uint32_t>(bytes.size()), .password = nullptr};
}

// For a step that has failed, which must not look like a success even when it left no code.
ErrorCode FailureOf(const CTwainClient& client) {
    return client.GetErrorCode() != ErrorCode::Success ? client.GetErrorCode() : ErrorCode::GeneralFailure;
}

ErrorCode HandOver(ByteView bytes, ContentDone done, void* user) {
    const SDocRawContent content = RawContentOf(bytes);
    done(&content, user);
    return ErrorCode::Success;
}

ErrorCode HandOverImageAsRgb(GlobalBlock dib, const std::function<void(const SDocImageRGBData&)>& done) {
    CImage image(std::move(dib));
    const int bitDepth = image.GetBitCount();
    const int xDpi = image.GetXDpi();
    const int yDpi = image.GetYDpi();
    if ((bitDepth != kBgrBits && !image.ChangeBitDepth(kBgrBits)) || !image.Flip()) {
        LogDebug("failed to change image bitdepth %d", bitDepth);
        return ErrorCode::LowMemory;
    }
    done({.content = RawContentOf(image.Dib().Bits()),
          .width = image.GetWidth(),
          .height = image.GetHeight(),
          .bytesPerRow = static_cast<int32_t>(image.Dib().Stride()),
          .imageBitDepth = static_cast<uint16_t>(bitDepth),
          .dataBitDepth = kBgrBits,
          .xDpi = static_cast<uint32_t>(xDpi),
          .yDpi = static_cast<uint32_t>(yDpi)});
    return ErrorCode::Success;
}

bool AsksForPixels(const ContentOptions& options) {
    return options.contentType && StringEquals(options.contentType, kRgbType, Case::Insensitive);
}

// A type that no image has asks for a document's bytes as they were stored.
ContentType ReadContentType(const ContentOptions& options, ContentType defaultType) {
    if (!options.contentType) return defaultType;
    if (AsksForPixels(options)) return ContentType::Dib;
    return ContentTypeToImageType(options.contentType).value_or(ContentType::Stored);
}

std::optional<ContentRequest> ReadContentOptions(const ContentOptions& options, ContentType defaultType) {
    const auto settings = options.settingsJson ? ParseJsonString(options.settingsJson) : Json::Value();
    if (!settings) return std::nullopt;

    ContentRequest request{.type = ReadContentType(options, defaultType),
                           .quality = {},
                           .scaleFactor = options.scaleFactor,
                           .pdfSettings = *settings};
    if (options.quality != UINT32_MAX) request.quality = uint32_t{options.quality};
    return request;
}

// ---- Documents ----

int32_t ModuleCreateDocument(const NewDocumentOptions* options, void* context, DocumentDone done, void* user) {
    return Serve(options && done, context, [&](CTwainClient& client) {
        if (const auto refusal = CheckRestAccess(RequestOf(context).claims, &STokenClaims::CanCreateDocuments)) {
            return refusal->error->code;
        }
        Json::Value settings;
        settings["password"] = TextOrEmpty(options->password);
        const std::optional<std::string> uid = client.CreateLocalStorage(SerializeJson(settings));
        if (!uid) return FailureOf(client);

        const DocumentRef document{uid->c_str(), options->password};
        done(&document, user);
        return ErrorCode::Success;
    });
}

int32_t ModuleListDocumentPages(const DocumentRef* document, void* context, PageListDone done, void* user) {
    return Serve(IsGiven(document), context, [&](CTwainClient& client) {
        Json::Value info;
        if (!client.GetLocalStorageInfo(AccessOf(*document), info)) return FailureOf(client);
        if (info.empty()) return ErrorCode::NoMoreData;

        std::vector<const char*> uids;
        for (const Json::Value& page : JsonList(info, "pages")) {
            uids.push_back(page["uid"].asCString());
        }
        if (done) done(uids.data(), static_cast<uint32_t>(uids.size()), user);
        return ErrorCode::Success;
    });
}

int32_t ModuleDeleteDocument(const DocumentRef* document, void* context) {
    return Serve(IsGiven(document), context, [&](CTwainClient& client) {
        return client.RemoveLocalStorage(AccessOf(*document)) ? ErrorCode::Success : FailureOf(client);
    });
}

int32_t ModuleGetDocumentPage(const DocumentRef* document, const char* key, void* context, ContentDone done,
                              void* user) {
    return Serve(IsGiven(document) && key && done, context, [&](CTwainClient& client) {
        const PageSelection one = SelectPage(key);
        const std::optional<StoragePage> page = client.LoadStoragePage(AccessOf(*document), one.keys[0], one.byUid);
        return page ? HandOver(page->data, done, user) : FailureOf(client);
    });
}

int32_t ModuleAddDocumentPages(const DocumentRef* document, const SDocRawContent* file, uint32_t position,
                               void* context) {
    return Serve(IsGiven(document) && IsGiven(file), context, [&](CTwainClient& client) {
        const PagesTarget target{AccessOf(*document), static_cast<int32_t>(position)};
        const bool added =
            AddPagesFromData(client, {.file = ViewOf(*file)}, TextOrEmpty(file->password), target).has_value();
        return added ? ErrorCode::Success : FailureOf(client);
    });
}

int32_t ModuleGetDocumentContent(const DocumentRef* document, const char* pages, const ContentOptions* options,
                                 void* context, ContentDone done, void* user) {
    return Serve(IsGiven(document) && options && done, context, [&](CTwainClient& client) {
        Json::Value query;
        if (pages) query["pages"].append(pages);
        const std::optional<PageSelection> selection = ReadPagesQuery(query);
        const std::optional<ContentRequest> request = ReadContentOptions(*options, ContentType::Pdf);
        if (!selection || !request) return ErrorCode::InvalidParameter;

        DocumentContent content = BuildDocRawContent(client, *request, AccessOf(*document), *selection);
        if (!content.data) return FailureOf(client);
        if (!AsksForPixels(*options)) return HandOver(content.data, done, user);
        return HandOverImageAsRgb(std::move(content.data),
                                  [&](const SDocImageRGBData& pixels) { done(&pixels.content, user); });
    });
}

// ---- Images ----

// The plug-in gets no page that the origin of its request could not fetch itself.
ErrorCode CheckSessionOfImage(const std::string& id, const std::string& origin) {
    bool admitted = false;
    if (!TwainRestfulTask::With(id, [&](TwainRestfulTask& task) { admitted = task.AdmitsOrigin(origin); })) {
        LogDebug("client id %s not exist", id.c_str());
        return ErrorCode::InvalidParameter;
    }
    return admitted ? ErrorCode::Success : ErrorCode::OriginMismatch;
}

int32_t ModuleGetServicePageImage(const char* url, void* context, PixelsDone done, void* user) {
    return Serve(url && done, context, [&] {
        LogDebug("Get page content from %s", TextForLog(url).c_str());
        const HostConnection& connection = RequestOf(context).request.Connection();
        const std::optional<ServiceImageUrl> image = ResolveServiceImageUrl(url);
        if (!image) return ErrorCode::InvalidParameter;
        const ErrorCode refusal = CheckSessionOfImage(image->clientId, connection.origin);
        if (refusal != ErrorCode::Success) return refusal;

        FetchedImage fetched = FetchServiceImage(connection, *image);
        if (!fetched.data) return fetched.error;
        return HandOverImageAsRgb(std::move(fetched.data),
                                  [&](const SDocImageRGBData& pixels) { done(&pixels, user); });
    });
}

bool HoldsRgbaRows(const SDocImageRGBData* pixels) {
    return pixels && IsGiven(&pixels->content) && pixels->width > 0 && pixels->height > 0 &&
           pixels->bytesPerRow == pixels->width * kRgbaBytes &&
           pixels->content.size >= int64_t{pixels->bytesPerRow} * pixels->height;
}

RgbaFormat FormatOf(const SDocImageRGBData& pixels) {
    RgbaFormat format{.width = static_cast<uint32_t>(pixels.width), .height = static_cast<uint32_t>(pixels.height)};
    if (pixels.imageBitDepth != 0) format.bitDepth = pixels.imageBitDepth;
    if (pixels.xDpi != 0) format.xDpi = pixels.xDpi;
    if (pixels.yDpi != 0) format.yDpi = pixels.yDpi;
    return format;
}

int32_t ModuleEncodeRgbImage(const SDocImageRGBData* pixels, const ContentOptions* options, void* context,
                             ContentDone done, void* user) {
    return Serve(HoldsRgbaRows(pixels) && options && done, context, [&](CTwainClient& client) {
        const std::optional<ContentRequest> request = ReadContentOptions(*options, ContentType::Jpeg);
        if (!request || request->type == ContentType::Dib) return ErrorCode::InvalidParameter;

        GlobalBlock dib = client.LoadRGBAToDIBFromBytes(ViewOf(pixels->content), FormatOf(*pixels));
        if (!dib || !client.AddImage({.data = std::move(dib)})) return FailureOf(client);
        const RenderedContent file = BuildClientContent(client, *request);
        return file ? HandOver(file.data, done, user) : FailureOf(client);
    });
}

int32_t ModuleEncodeBase64(const SDocRawContent* content, void* context, ContentDone done, void* user) {
    return Serve(IsGiven(content) && done, context,
                 [&] { return HandOver(AsBytes(Base64Encode(ViewOf(*content))), done, user); });
}

// ---- The reply ----

HostReply FormatModuleReply(const HttpModuleReply& reply) {
    const auto status = static_cast<HttpStatus>(reply.status);
    HostReply formatted = FormatReply(TextReply({}, kJsonType, status), ApiVersion::Library);
    if (reply.headersJson) formatted.headersJson = reply.headersJson;
    if (!reply.data) {
        formatted.text = BuildRestErrorBody(status, {static_cast<ErrorCode>(reply.code), TextOrEmpty(reply.message)});
    } else if (!reply.isBinary) {
        formatted.text = static_cast<const char*>(reply.data);
    }
    return formatted;
}

int32_t SendBinaryResponse(const HttpModuleReply* reply, void* context) try {
    if (!reply || !context) return ToInt(ErrorCode::InvalidParameter);
    RestRequest& request = RequestOf(context).request;
    const HostReply formatted = FormatModuleReply(*reply);
    if (IsLogEnabled(LogLevel::Debug)) {
        LogDebug("send back:%s, size:%u, binary:%u, request id:%u", TextForLog(formatted.text).c_str(), reply->size,
                 reply->isBinary, request.Connection().connectionId);
    }

    if (IsServiceStopping()) return HTTP_MODULE_STOPPING;
    if (!request.Connection().send) return HTTP_MODULE_NO_HOST;
    const size_t size = reply->data && reply->isBinary ? reply->size : 0;
    const ByteView data = size != 0 ? ByteView(static_cast<const uint8_t*>(reply->data), size) : ByteView();
    return request.AnswerRaw(formatted, data) ? 0 : HTTP_MODULE_NOT_SENT;
} catch (const std::exception& failure) {
    LogDebug("unhandled exception: %s", failure.what());
    return HTTP_MODULE_NOT_SENT;
}

}  // namespace

const HttpModuleCallbacks& GetHttpModuleCallbacks() {
    static constexpr HttpModuleCallbacks kCallbacks{.createDocument = ModuleCreateDocument,
                                                    .listDocumentPages = ModuleListDocumentPages,
                                                    .deleteDocument = ModuleDeleteDocument,
                                                    .getDocumentPage = ModuleGetDocumentPage,
                                                    .addDocumentPages = ModuleAddDocumentPages,
                                                    .getServicePageImage = ModuleGetServicePageImage,
                                                    .getDocumentContent = ModuleGetDocumentContent,
                                                    .sendResponse = SendBinaryResponse,
                                                    .logDebug = LogDebug,
                                                    .encodeRgbImage = ModuleEncodeRgbImage,
                                                    .encodeBase64 = ModuleEncodeBase64};
    return kCallbacks;
}
