#include "rest/job_pages.h"

#include <algorithm>

#include "client/twain_client.h"
#include "foundation/log.h"
#include "foundation/number_range.h"
#include "rest/content.h"
#include "rest/restful_task.h"

namespace {

constexpr JobPages::Wanted kBothQueues[] = {JobPages::Wanted::Page, JobPages::Wanted::Info};

RestReply NoMoreDataReply(const RestRequest& request) {
    return ErrorReply(request.IsLegacy() ? HttpStatus::NotFound : HttpStatus::NoContent, ErrorCode::NoMoreData);
}

}  // namespace

// ---- The scan's side ----

void JobPages::Add(JobPage page) {
    const std::scoped_lock lock(m_lock);
    m_bPagesAsFiles |= !page.imageId;
    m_pages.push_back(std::move(page));
    Wake();
}

void JobPages::End() {
    const std::scoped_lock lock(m_lock);
    m_ended = true;
    Wake();
}

void JobPages::Cancel() {
    const std::scoped_lock lock(m_lock);
    m_cancelled = true;
    Wake();
}

void JobPages::DeleteFiles() {
    std::vector<JobPage> pages;
    {
        const std::scoped_lock lock(m_lock);
        pages = m_pages;
    }
    if (std::ranges::all_of(pages, [](const JobPage& page) { return page.path.empty(); })) return;
    // The job has sent its workers away.
    m_task.Client().ResumeWorkers();
    for (const JobPage& page : pages) {
        if (!page.path.empty()) DeletePageFile(page);
    }
}

// ---- One page ----

std::optional<JobPage> JobPages::ResolvePageKey(const std::string& key) const {
    const std::scoped_lock lock(m_lock);
    const std::optional<uint32_t> place = ParseU32Text(key);
    const size_t index = place ? *place : std::ranges::find(m_pages, key, &JobPage::uid) - m_pages.begin();
    if (index < m_pages.size()) return m_pages[index];
    LogDebug("invalid page %s", key.c_str());
    return std::nullopt;
}

GlobalBlock JobPages::ReadPageFile(const JobPage& page) {
    // The file is the user's, so a worker reads it, even after a cancellation has sent the workers away.
    CTwainClient& client = m_task.Client();
    if (const std::scoped_lock lock(m_lock); m_ended && !m_cancelled) client.ResumeWorkers();
    return client.ReadFileData(page.path);
}

// The file is the user's, and one that the service named for the scan: a worker removes it, with the user's rights and
// under the rule for removals.
void JobPages::DeletePageFile(const JobPage& page) {
    CTwainClient& client = m_task.Client();
    client.KeepingError([&] {
        if (!client.KVTDeleteFile(page.path)) LogDebug("page file not removed: %d", ToInt(client.GetErrorCode()));
    });
}

RenderedContent JobPages::GetJobPageContent(const JobPage& page, const RestRequest& request) {
    if (!page.imageId) return {ReadPageFile(page)};
    if (auto content = ReadImageQuery(request.query, ContentType::Png)) {
        content->roomWaitMs = request.timeoutMs;
        content->roomOwner = request.Connection().origin;
        return BuildJobContent(m_task, *content, {&*page.imageId, 1});
    }
    m_task.Client().Fail(ErrorCode::InvalidParameter);
    return {};
}

bool JobPages::Send(const JobPage& page, RestRequest& request) {
    RenderedContent content = GetJobPageContent(page, request);
    if (!content) {
        request.Answer(ClientErrorReplyForCode(m_task));
        return false;
    }
    if (!request.Answer(DataReply(std::move(content)))) return false;
    if (request.IsLegacy() && !page.imageId) DeletePageFile(page);
    return true;
}

// ---- The next page ----

void JobPages::Await(Wanted wanted, RestRequestPtr request) {
    const std::scoped_lock lock(m_lock);
    QueueOf(wanted).waiting.push_back(std::move(request));
    Wake();
}

void JobPages::ForgetRequestsOf(uint32_t socket) {
    std::deque<RestRequestPtr> forgotten;  // destroyed after the lock is released
    const std::scoped_lock lock(m_lock);
    for (Queue& queue : m_queues) {
        const auto isOfSocket = [&](const RestRequestPtr& request) { return request->Connection().socket == socket; };
        std::ranges::copy_if(queue.waiting, std::back_inserter(forgotten), isOfSocket);
        std::erase_if(queue.waiting, isOfSocket);
    }
}

bool JobPages::IsAllDataDelivered() const {
    const std::scoped_lock lock(m_lock);
    const auto isIdle = [](const Queue& queue) { return queue.waiting.empty() && !queue.isServed; };
    return !HasPageFor(Wanted::Page) && std::ranges::all_of(m_queues, isIdle);
}

// Pages that are files have no infos to wait for.
bool JobPages::HasPageFor(Wanted wanted) const {
    return m_queues[ToInt(wanted)].next < m_pages.size() && !(wanted == Wanted::Info && m_bPagesAsFiles);
}

bool JobPages::HasAnswerFor(Wanted wanted) const {
    if (m_queues[ToInt(wanted)].waiting.empty()) return false;
    return m_cancelled || m_ended || HasPageFor(wanted) || (wanted == Wanted::Info && m_bPagesAsFiles);
}

void JobPages::Wake() {
    for (const Wanted wanted : kBothQueues) {
        if (QueueOf(wanted).isServed || !HasAnswerFor(wanted)) continue;
        m_task.Run([this, wanted] { Serve(wanted); });
        QueueOf(wanted).isServed = true;
    }
}

void JobPages::Serve(Wanted wanted) {
    Queue& queue = QueueOf(wanted);
    std::unique_lock lock(m_lock);
    while (HasAnswerFor(wanted)) {
        const RestRequestPtr request = std::move(queue.waiting.front());
        queue.waiting.pop_front();
        const bool cancelled = m_cancelled;
        const auto page = !cancelled && HasPageFor(wanted) ? std::optional(m_pages[queue.next]) : std::nullopt;

        lock.unlock();
        if (!page) request->Answer(cancelled ? CancelledReply() : NoMoreDataReply(*request));
        const bool done = page && Deliver(wanted, *page, *request);
        lock.lock();
        if (done) ++queue.next;
    }
    queue.isServed = false;
}

// True when the queue is done with the page.
bool JobPages::Deliver(Wanted wanted, const JobPage& page, RestRequest& request) try {
    if (wanted == Wanted::Info) return request.Answer(TextReply(page.info, kJsonType));

    // An image that a command has removed is reported once, and does not stand before the later pages for ever.
    CTwainClient& client = m_task.Client();
    if (!Send(page, request)) return page.imageId && !client.GetCachedImage(*page.imageId);
    if (request.IsLegacy() && page.imageId) client.RemoveImage(*page.imageId);
    return true;
} catch (const std::exception& failure) {
    request.Answer(ExceptionReply(failure));
    return false;
}
