// Merge jobs: one PDF that grows by a source with each request.
//
// A job is a stored document. Its only page is the PDF so far, its metadata are the settings with which that is
// written, and its password follows from its uid. A source is first made a PDF of its own, so one that fails changes
// nothing.
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <set>

#include "client/twain_client.h"
#include "foundation/base64.h"
#include "foundation/digest.h"
#include "foundation/identifiers.h"
#include "foundation/immortal.h"
#include "foundation/json_members.h"
#include "foundation/log.h"
#include "foundation/string_utils.h"
#include "imagestore/storage_manager.h"
#include "rest/content.h"
#include "rest/documents.h"
#include "rest/handlers.h"
#include "rest/page_sources.h"
#include "rest/restful_task.h"

namespace {

// ---- The job's document ----

// Stored jobs depend on every detail of this.
std::string DeriveMergeJobPassword(std::string_view uid) {
    constexpr std::string_view kHyphenReplacement = "#m#";
    constexpr size_t kPasswordLength = 32;
    std::string text = ToLowerCopy(uid);
    ReplaceAll(text, "-", kHyphenReplacement);
    return Base64EncodeString(Sha256Digest(text)).substr(0, kPasswordLength);
}

DocumentAccess JobOf(const RestRequest& request) {
    constexpr size_t kUidSegment = 3;
    const std::string& uid = request.pathSegments.at(kUidSegment);
    return {uid, DeriveMergeJobPassword(uid)};
}

// Fails with InvalidIndex before the first source.
std::optional<StoragePage> LoadMergedPdf(CTwainClient& client, const DocumentAccess& job) {
    return client.LoadStoragePage(job, "0", /*byUid=*/false);
}

struct LockedJobs {
    std::mutex lock;
    std::condition_variable released;
    std::set<std::string> held;
};

Immortal<LockedJobs> g_jobs;

// Lets one request at a time read, extend and store the PDF of a job. Other jobs do not wait for it.
class MergeJobSourcesLock {
public:
    explicit MergeJobSourcesLock(std::string_view uid) : m_uid(ToLowerCopy(uid)) {
        std::unique_lock lock(g_jobs->lock);
        g_jobs->released.wait(lock, [this] { return g_jobs->held.insert(m_uid).second; });
    }
    MergeJobSourcesLock(const MergeJobSourcesLock&) = delete;
    MergeJobSourcesLock& operator=(const MergeJobSourcesLock&) = delete;

    ~MergeJobSourcesLock() {
        const std::scoped_lock lock(g_jobs->lock);
        g_jobs->held.erase(m_uid);
        g_jobs->released.notify_all();
    }

private:
    const std::string m_uid;
};

// The size of the job's PDF afterwards. An empty `pdf` adds nothing. The job cannot be deleted between the reading of
// its PDF and the storing of the merged one.
std::optional<size_t> AppendToJob(CTwainClient& client, const DocumentAccess& job, ByteView pdf,
                                  const std::string& pdfPassword) {
    const MergeJobSourcesLock lock(job.uid);
    const DocumentHold hold = LocalStorageManager::Instance().Hold(job.uid);
    Json::Value info;
    if (!client.GetLocalStorageInfo(job, info)) return std::nullopt;
    const std::optional<StoragePage> saved = LoadMergedPdf(client, job);
    if (!saved && client.GetErrorCode() != ErrorCode::InvalidIndex) return std::nullopt;
    const ByteView current = saved ? saved->data.bytes() : ByteView();
    LogDebug("get saved merged pdf content %p-%s", current.data(), saved ? saved->type.c_str() : "");
    if (pdf.empty()) return current.size();

    LogDebug("try to merge pdf %p-%p-%zx", current.data(), pdf.data(), pdf.size());
    const GlobalBlock merged = client.MergePDFDocuments(current, pdf, pdfPassword, SerializeJson(info["metadata"]));
    if (!merged || !client.SetStorageContent(job, merged, std::string(kPdfPageType))) return std::nullopt;
    return merged.size();
}

// ---- Making a PDF of a source ----

// How images become pages.
std::optional<ContentRequest> ReadImageOptions(const PagesSource& source) {
    ContentRequest request{.quality = std::nullopt};
    for (const char* name : {"pageType", "compression", "quality"}) {
        if (!source.options.isMember(name)) continue;
        const Json::Value& value = source.options[name];
        const std::optional<uint32_t> number = source.optionsAreTexts ? JsonTextToU32(value) : std::nullopt;
        request.pdfSettings[name] = number ? Json::Value(static_cast<int32_t>(*number)) : value;
    }
    // One that is given must be a number.
    if (const Json::Value& scale = source.options["scaleFactor"]; !scale.isNull() && !scale.asString().empty()) {
        request.scaleFactor = JsonTextToDouble(scale).value_or(0);
    }
    if (request.scaleFactor > 0 && std::isfinite(request.scaleFactor)) return request;
    LogDebug("invalid image scale");
    return std::nullopt;
}

GlobalBlock ConvertImagesToPdf(CTwainClient& client, PagesData data, const ContentRequest& options) {
    if (!LoadPagesData(client, data)) return {};
    GlobalBlock pdf = BuildClientContent(client, options).data;
    client.KeepingError([&] { client.RemoveAllImages(); });
    LogDebug("convert source to pdf %p-%zu", pdf.get(), pdf.size());
    return pdf;
}

GlobalBlock ConvertPageToPdf(CTwainClient& client, const SourceDocument& source, const std::string& key,
                             const ContentRequest& options) {
    std::optional<StoragePage> page = client.LoadStoragePage(source.access, key, source.pages.byUid);
    if (!page) return {};
    LogDebug("Get raw return %p-%s", page->data.get(), page->type.c_str());
    if (page->type == kDibPageType) return ConvertImagesToPdf(client, {.image = std::move(page->data)}, options);
    if (IsPdf({.file = page->data})) return std::move(page->data);
    return ConvertImagesToPdf(client, {.file = page->data}, options);
}

// By halves: appending one page after another would rewrite the first of them as many times as there are pages.
GlobalBlock ConvertPagesToPdf(CTwainClient& client, const SourceDocument& source, std::span<const std::string> keys,
                              const ContentRequest& options) {
    if (keys.size() == 1) return ConvertPageToPdf(client, source, keys.front(), options);
    const size_t half = keys.size() / 2;
    const GlobalBlock front = ConvertPagesToPdf(client, source, keys.first(half), options);
    if (!front) return {};
    const GlobalBlock back = ConvertPagesToPdf(client, source, keys.subspan(half), options);
    if (!back) return {};
    return client.MergePDFDocuments(front, back, /*secondPassword=*/{}, /*settings=*/{});
}

std::optional<size_t> MergeDataIntoJob(CTwainClient& client, const DocumentAccess& job, PagesData data,
                                       const std::string& sourcePassword, const ContentRequest& options) {
    if (IsPdf(data)) {
        LogDebug("source is a pdf file");
        return AppendToJob(client, job, data.Bytes(), sourcePassword);
    }
    const GlobalBlock pdf = ConvertImagesToPdf(client, std::move(data), options);
    return pdf ? AppendToJob(client, job, pdf, {}) : std::nullopt;
}

std::optional<size_t> MergeDocumentIntoJob(CTwainClient& client, const DocumentAccess& job,
                                           const Json::Value& reference, const ContentRequest& options) {
    std::optional<SourceDocument> source = ReadSourceDocument(reference);
    if (!source) {
        client.Fail(ErrorCode::InvalidParameter);
        return std::nullopt;
    }
    if (!SpellOutPages(client, source->access, source->pages)) return std::nullopt;
    if (source->pages.keys.empty()) return AppendToJob(client, job, {}, {});
    const GlobalBlock pdf = ConvertPagesToPdf(client, *source, source->pages.keys, options);
    return pdf ? AppendToJob(client, job, pdf, {}) : std::nullopt;
}

// ---- The routes ----

RestReply CreateMergeJob(RestCall& call) {
    const std::optional<Json::Value> settings = ReadPdfSettings(call.request.BodyJson());
    if (!settings) return InvalidParameterReply();

    const std::string uid = NewUuidString();
    if (uid.empty()) return ErrorReply(HttpStatus::BadRequest, ErrorCode::GeneralFailure);
    Json::Value options;
    options["password"] = DeriveMergeJobPassword(uid);
    options["metadata"] = settings->empty() ? "{}" : SerializeJson(*settings);
    if (!call.client.CreateLocalStorage(SerializeJson(options), uid)) return ClientErrorReplyForCode(call.task);
    return TextReply(uid, kPlainTextType, HttpStatus::Created);
}

RestReply AddMergeJobSource(RestCall& call) {
    std::optional<PagesSource> source = ResolvePagesSource(call);
    if (!source) return ClientErrorReply(call.task);
    const std::optional<ContentRequest> options = ReadImageOptions(*source);
    if (!options) return InvalidParameterReply();

    const DocumentAccess job = JobOf(call.request);
    const std::string sourcePassword = call.request.Header(kSourcePasswordHeader);
    const std::optional<size_t> size =
        source->reference.isObject()
            ? MergeDocumentIntoJob(call.client, job, source->reference, *options)
            : MergeDataIntoJob(call.client, job, std::move(source->data), sourcePassword, *options);
    if (!size) return ClientErrorReplyForCode(call.task);

    Json::Value answer;
    answer["size"] = Json::UInt64{*size};
    return JsonReply(answer);
}

RestReply GetMergeJobContent(RestCall& call) {
    std::optional<StoragePage> pdf = LoadMergedPdf(call.client, JobOf(call.request));
    return pdf ? DataReply(std::move(pdf->data), std::move(pdf->type)) : ClientErrorReplyForCode(call.task);
}

RestReply DeleteMergeJob(RestCall& call) {
    return call.client.RemoveLocalStorage(JobOf(call.request)) ? EmptyReply() : ClientErrorReplyForCode(call.task);
}

}  // namespace

RestFamily MergeJobRoutes() {
    static constexpr RestRow kRows[] = {
        {.route = RouteId::CreateMergeJob, .handler = CreateMergeJob, .right = &STokenClaims::CanCreateDocuments},
        {RouteId::AddMergeJobSource, AddMergeJobSource},
        {RouteId::GetMergeJobContent, GetMergeJobContent},
        {RouteId::DeleteMergeJob, DeleteMergeJob},
    };
    return kRows;
}
