// The routes of stored documents and their pages.
#include "client/twain_client.h"
#include "foundation/json_members.h"
#include "foundation/log.h"
#include "foundation/string_utils.h"
#include "rest/content.h"
#include "rest/documents.h"
#include "rest/handlers.h"
#include "rest/page_sources.h"
#include "rest/restful_task.h"

namespace {

// ---- Documents ----

RestReply CreateDocument(RestCall& call) {
    Json::Value options;
    // The header counts only when the body has no such member. A body password that is not a
    // string is refused, and does not fall back to the header.
    options["password"] = call.request.BodyJson().get("password", call.request.Header(kDocumentPasswordHeader));
    if (!options["password"].isString()) return InvalidParameterReply();

    const std::optional<std::string> uid = call.client.CreateLocalStorage(SerializeJson(options));
    if (!uid) return ClientErrorReplyForCode(call.task);
    return JsonReply(BuildDocumentJson(*uid, Json::objectValue), HttpStatus::Created);
}

RestReply GetDocument(RestCall& call) {
    const DocumentAccess document = DocumentOf(call.request);
    Json::Value info;
    if (!call.client.GetLocalStorageInfo(document, info)) return ClientErrorReplyForCode(call.task);
    return JsonReply(BuildDocumentJson(document.uid, info));
}

RestReply DeleteDocument(RestCall& call) {
    return call.client.RemoveLocalStorage(DocumentOf(call.request)) ? EmptyReply() : ClientErrorReplyForCode(call.task);
}

RestReply UpdateDocumentMetadata(RestCall& call) {
    const Json::Value body = call.request.BodyJson();
    const Json::Value& metadata = JsonMember(body, "metadata");
    // An absent member fails this test as well. Once it passes, the client is given the whole body
    // and not just the metadata.
    if (!metadata.isString() && !metadata.isObject()) return InvalidParameterReply();

    const DocumentAccess document = DocumentOf(call.request);
    Json::Value info;
    if (!call.client.SetLocalStorageMetadata(document, body, info)) return ClientErrorReplyForCode(call.task);
    return JsonReply(BuildDocumentJson(document.uid, info));
}

// Reading the query comes first, so a bad one is refused before the document is touched. Later
// failures show as a false block, and the reply is made from the error that the builder left on
// the client.
RestReply GetDocumentContent(RestCall& call) {
    std::optional<ContentQuery> query = ReadContentQuery(call.request.query);
    if (!query) return InvalidParameterReply();
    // A timeout of 0 makes the rendering wait up to its default of a minute for image memory.
    query->content.roomWaitMs = call.request.timeoutMs;
    query->content.roomOwner = call.request.Connection().origin;
    DocumentContent content = BuildDocRawContent(call.client, query->content, DocumentOf(call.request), query->pages);
    if (!content.data) return ClientErrorReplyForCode(call.task);
    // The type is a member of the content, so it is taken out before the content is given away. It
    // is empty unless the bytes are those that were stored.
    std::string type = std::move(content.type);
    return DataReply(std::move(content), std::move(type));
}

// ---- Pages ----

// The end is said by leaving it out, and not by its own number.
std::optional<int32_t> ReadInsertPosition(const Json::Value& options) {
    // An absent position is valid and means the end; an empty result is kept for a position that
    // cannot be used.
    if (!options.isMember("insertPos")) return kAtDocumentEnd;
    const Json::Value& value = options["insertPos"];
    const std::optional<uint32_t> position = value.isObject() || value.isArray() ? std::nullopt : JsonTextToU32(value);
    // Compared after the cast, because a large unsigned number may match kAtDocumentEnd only as an
    // int32_t.
    if (!position || static_cast<int32_t>(*position) == kAtDocumentEnd) return std::nullopt;
    return static_cast<int32_t>(*position);
}

struct PageTransfer {
    SourceDocument source;
    bool moves;
};

// The method defaults to a copy and is matched in any case, so "MOVE" moves. A reference without a
// "document" object is refused, whatever its method.
std::optional<PageTransfer> ReadPageTransfer(const Json::Value& reference) {
    const Json::Value methodValue = reference.get("method", "copy");
    if (!reference["document"].isObject() || !methodValue.isString()) {
        LogDebug("not supported method or invalid source object");
        return std::nullopt;
    }
    const std::string method = ToLowerCopy(methodValue.asString());
    if (method != "copy" && method != "move") {
        LogDebug("not valid method %s", method.c_str());
        return std::nullopt;
    }
    std::optional<SourceDocument> source = ReadSourceDocument(reference["document"]);
    if (!source) return std::nullopt;
    return PageTransfer{std::move(*source), method == "move"};
}

// Gives the uids of all the target's pages afterwards.
std::optional<Json::Value> CopyOrMoveDocumentPages(CTwainClient& client, const Json::Value& reference,
                                                   const PagesTarget& target) {
    const std::optional<PageTransfer> transfer = ReadPageTransfer(reference);
    if (!transfer) {
        // ReadPageTransfer has no client to report to, and the route builds its reply from the
        // client's error, so the reason must be set here.
        client.Fail(ErrorCode::InvalidParameter);
        return std::nullopt;
    }
    // Both methods take the same arguments, so the choice is made once and the call and its error
    // handling are shared.
    const auto run = transfer->moves ? &CTwainClient::MoveStorageImages : &CTwainClient::CopyStorageImages;
    const SourceDocument& source = transfer->source;
    Json::Value result;
    if (!(client.*run)(target.document, target.insertPos, source.access, source.pages, result)) return std::nullopt;
    return std::move(result["imageIds"]);
}

RestReply AddDocumentPages(RestCall& call) {
    // The source is either a reference to pages of a stored document or data sent along. Its
    // options are read before the data is moved out below.
    std::optional<PagesSource> source = ResolvePagesSource(call);
    if (!source) return ClientErrorReply(call.task);
    const std::optional<int32_t> insertPos = ReadInsertPosition(source->options);
    if (!insertPos) return InvalidParameterReply();

    const PagesTarget target{DocumentOf(call.request), *insertPos};
    const std::string sourcePassword = call.request.Header(kSourcePasswordHeader);
    // A body without parts gives an empty field here, and so an empty content type.
    const std::string& contentType = call.request.Body().GetField(0).contentType;
    // Both ways return the page list, or nothing with the error on the client, so one check serves
    // them. Only the way through data uses the source password header and the content type.
    std::optional<Json::Value> pages =
        source->reference.isObject()
            ? CopyOrMoveDocumentPages(call.client, source->reference, target)
            : AddPagesFromData(call.client, std::move(source->data), sourcePassword, target, contentType);
    if (!pages) return ClientErrorReplyForCode(call.task);

    Json::Value info;
    info["pages"] = std::move(*pages);
    return JsonReply(BuildDocumentJson(target.document.uid, info));
}

RestReply DeleteDocumentPage(RestCall& call) {
    // The last segment of the path names the page, and SelectPage decides how it is looked up.
    const PageSelection page = SelectPage(call.request.pathSegments.back());
    if (call.client.RemoveStoragePages(DocumentOf(call.request), page)) return EmptyReply();

    // Both cases answer with the same status and error code and differ only in the message, which
    // tells whether a uid or an index was wrong. The client's own error goes along as detail.
    const auto noSuchPage = [&](const char* message) {
        return ErrorReply(HttpStatus::NotFound, ErrorCode::UidNotFound, message, call.task.GetLastErrorJson());
    };
    switch (call.client.GetErrorCode()) {
    case ErrorCode::InvalidValue: return noSuchPage("The provided page UID is invalid.");
    case ErrorCode::InvalidIndex: return noSuchPage("The provided page index is invalid.");
    default: return ClientErrorReplyForCode(call.task);
    }
}

}  // namespace

RestFamily DocumentRoutes() {
    // Static storage lets the returned family refer to the rows after this call. Only the row for
    // creating a document names a right; the others leave that member at its default.
    static constexpr RestRow kRows[] = {
        {.route = RouteId::CreateDocument, .handler = CreateDocument, .right = &STokenClaims::CanCreateDocuments},
        {RouteId::GetDocument, GetDocument},
        {RouteId::DeleteDocument, DeleteDocument},
        {RouteId::UpdateDocumentMetadata, UpdateDocumentMetadata},
        {RouteId::GetDocumentContent, GetDocumentContent},
        {RouteId::AddDocumentPages, AddDocumentPages},
        {RouteId::DeleteDocumentPage, DeleteDocumentPage},
    };
    return kRows;
}
