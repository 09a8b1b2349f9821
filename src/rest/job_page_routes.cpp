// The routes that hand out the pages of a scan job.
#include "client/twain_client.h"
#include "foundation/log.h"
#include "rest/content.h"
#include "rest/handlers.h"
#include "rest/restful_task.h"
#include "rest/scan_job.h"

namespace {

using Wanted = JobPages::Wanted;

bool IsStillPending(const RestCall& call) {
    if (call.task.GetStatus() != TaskStatus::Pending) return false;
    LogDebug("this job is a pending job, no content");
    return true;
}

// A page that is asked for by name still counts as not fetched.
RestReply SendNamedPage(RestCall& call, const std::string& key, Wanted wanted) {
    const std::optional<JobPage> page = call.task.Pages().ResolvePageKey(key);
    if (!page) return InvalidParameterReply();
    if (wanted == Wanted::Info) return TextReply(page->info, kJsonType);
    call.task.Pages().Send(*page, call.request);
    return NoReply();
}

template <Wanted wanted>
RestReply GetNext(RestCall& call) {
    if (!call.task.Job().Exists() || IsStillPending(call)) return OutOfSequenceReply();
    if (const auto key = FirstText(call.request.query, "page")) return SendNamedPage(call, *key, wanted);
    if (call.request.query.isMember("pages")) return InvalidParameterReply();
    call.task.Pages().Await(wanted, call.keptRequest);
    return NoReply();
}

RestReply GetJobContent(RestCall& call) {
    if (IsStillPending(call)) return OutOfSequenceReply();
    if (const auto key = FirstText(call.request.query, "page")) return SendNamedPage(call, *key, Wanted::Page);
    std::optional<ContentQuery> query = ReadContentQuery(call.request.query);
    if (!query) return InvalidParameterReply();
    query->content.roomWaitMs = call.request.timeoutMs;
    query->content.roomOwner = call.request.Connection().origin;

    std::vector<int32_t> images;
    for (const std::string& key : query->pages.keys) {
        const std::optional<JobPage> page = call.task.Pages().ResolvePageKey(key);
        if (!page) {
            LogDebug("image uid or index not found");
            return InvalidParameterReply();
        }
        images.push_back(page->imageId.value_or(kNoImage));
    }
    RenderedContent content = BuildJobContent(call.task, query->content, images);
    return content ? DataReply(std::move(content)) : ClientErrorReplyForCode(call.task);
}

}  // namespace

RestFamily JobPageRoutes() {
    static constexpr RestRow kRows[] = {
        {RouteId::NextPage, GetNext<Wanted::Page>, RestScope::InSession},
        {RouteId::NextPageInfo, GetNext<Wanted::Info>, RestScope::InSession, RestThread::Host},
        {RouteId::GetJobContent, GetJobContent, RestScope::InSession},
    };
    return kRows;
}
