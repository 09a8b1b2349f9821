#include "rest/page_sources.h"

#include <vector>

#include "client/twain_client.h"
#include "foundation/image_file_type.h"
#include "foundation/json_members.h"
#include "foundation/log.h"
#include "foundation/secrets.h"
#include "foundation/string_utils.h"
#include "rest/content.h"
#include "rest/restful_task.h"
#include "rest/service_images.h"

namespace {

constexpr char kUnknownContentType[] = "application/octet-stream";

std::nullopt_t Refuse(const char* reason) {
    LogDebug("%s", reason);
    return std::nullopt;
}

bool IsWebUrl(std::string_view url) {
    return StartsWith(url, "https://", Case::Insensitive) || StartsWith(url, "http://", Case::Insensitive);
}

GlobalBlock FetchSource(RestCall& call, const std::string& url) {
    const std::optional<ServiceImageUrl> image = IsWebUrl(url) ? ResolveServiceImageUrl(url) : std::nullopt;
    if (!image) {
        LogDebug("not support kvt url %s", TextForLog(url).c_str());
        call.client.Fail(ErrorCode::InvalidParameter);
        return {};
    }

    // Browsers name the origin of every POST. A request without one is from a program, which could claim any.
    const HostConnection& caller = call.request.Connection();
    if (!caller.origin.empty() && !call.task.IsAdmittedBy(image->clientId, caller.origin)) {
        call.client.Fail(ErrorCode::OriginMismatch);
        return {};
    }
    FetchedImage fetched = FetchServiceImage(caller, *image);
    call.client.SetErrorCode(fetched.error);
    return std::move(fetched.data);
}

std::optional<PageSelection> ReadSourcePages(const Json::Value& pages) {
    if (!pages.isArray()) return Refuse("pages is not an array");
    if (pages.empty()) return Refuse("pages is a zero array");
    std::vector<std::string> keys;
    for (const Json::Value& page : pages) {
        if (!page.isString() && !page.isUInt()) return Refuse("page is not a string or uint");
        keys.push_back(page.isString() ? page.asString() : std::to_string(page.asUInt()));
    }
    return ExpandPageKeys(keys);
}

// The client's error is the decoder's on entry. Gives the uids of the document's pages afterwards, as the other ways
// of adding pages do.
std::optional<Json::Value> StoreRawPage(CTwainClient& client, const DocumentAccess& document, ByteView file,
                                        const std::string& type) {
    const ErrorCode decoderError = client.GetErrorCode();
    const std::string decoderDetail = client.GetErrorDetail();
    client.SetErrorString({});
    if (!client.SetStorageContent(document, file, type.empty() ? kUnknownContentType : type,
                                  Replaceable::RawPageOnly)) {
        if (client.GetErrorCode() != ErrorCode::FormatNotSupported) return std::nullopt;
        client.SetErrorString(decoderDetail);
        client.Fail(decoderError);
        return std::nullopt;
    }
    Json::Value info;
    if (!client.GetLocalStorageInfo(document, info)) return std::nullopt;
    Json::Value uids = Json::arrayValue;
    for (const Json::Value& page : JsonList(info, "pages")) {
        uids.append(JsonText(page, "uid"));
    }
    return uids;
}

}  // namespace

std::optional<PagesSource> ResolvePagesSource(RestCall& call) {
    const std::string& content = call.request.Body().GetField(0).content;
    if (content.empty()) {
        call.client.Fail(ErrorCode::InvalidParameter);
        return std::nullopt;
    }

    // Quietly: most bodies are no JSON, and the others may hold a password.
    std::optional<Json::Value> body = ParseJsonString(content, JsonErrors::Quiet);
    const ByteView file = AsBytes(content);
    if (!body || !body->isObject()) {
        return PagesSource{.data = {.file = file}, .options = call.request.fields, .optionsAreTexts = true};
    }
    if (!body->isMember("source")) {
        LogDebug("not found source key");
        return PagesSource{.data = {.file = file}, .options = std::move(*body)};
    }

    Json::Value source = (*body)["source"];
    if (source.isObject()) return PagesSource{.reference = std::move(source), .options = std::move(*body)};
    if (!source.isString()) {
        call.client.Fail(ErrorCode::InvalidParameter);
        return Refuse("not supported source");
    }
    GlobalBlock image = FetchSource(call, source.asString());
    if (!image) return std::nullopt;
    return PagesSource{.data = {.image = std::move(image)}, .options = std::move(*body)};
}

std::optional<SourceDocument> ReadSourceDocument(const Json::Value& document) {
    if (!document.isObject()) return Refuse("document of source is not a object");
    if (!document.get("password", "").isString()) return Refuse("password is not a string");
    if (!document.get("uid", "").isString()) return Refuse("uid is not a string");
    DocumentAccess access{JsonText(document, "uid"), JsonText(document, "password")};
    if (access.uid.empty()) return Refuse("document uid is empty");
    if (!document.isMember("pages")) return SourceDocument{std::move(access)};

    std::optional<PageSelection> pages = ReadSourcePages(document["pages"]);
    if (!pages) return std::nullopt;
    return SourceDocument{std::move(access), std::move(*pages)};
}

bool IsPdf(const PagesData& data) {
    return GetImageTypeFromBytes(data.Bytes()) == ImageFileType::Pdf;
}

bool LoadPagesData(CTwainClient& client, PagesData& data) {
    if (GetImageTypeFromBytes(data.Bytes()) != ImageFileType::Undetected) {
        LogDebug("load source to buffer");
        return client.LoadImageFromBytes(data.Bytes()) && client.GetErrorCode() == ErrorCode::Success;
    }
    if (!data.image) return client.Fail(ErrorCode::FormatNotSupported);
    LogDebug("source is a dib");
    return client.AddImage({.data = std::move(data.image)}).has_value();
}

std::optional<Json::Value> AddPagesFromData(CTwainClient& client, PagesData data, const std::string& sourcePassword,
                                            const PagesTarget& target, const std::string& contentType) {
    Json::Value result;
    bool added = false;
    if (IsPdf(data)) {
        added = client.AddPdfToStorage(target.document, target.insertPos, data.Bytes(), sourcePassword, result);
    } else if (LoadPagesData(client, data)) {
        const SaveToStorageOptions options{.insertIndex = target.insertPos};
        added = client.SaveImagesToStorage(target.document, client.GetImageIdList(), options, result);
    } else if (!data.file.empty() && GetImageTypeFromBytes(data.file) == ImageFileType::Undetected) {
        return StoreRawPage(client, target.document, data.file, contentType);
    }
    return added ? std::optional(std::move(result["imageIds"])) : std::nullopt;
}
