// The pages of a scan job, and the requests that wait for the next of them.
//
// Pages and their infos are handed out in the order of their arrival, each to the request that has waited longest. One
// counts as fetched only when the host has taken it: after a peer that left, or a request that was refused, it goes to
// the next. Any thread may call; nothing is encoded or sent under the lock.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "rest/request.h"

class TwainRestfulTask;

struct JobPage {
    std::string uid = {};
    std::string info = {};                // a JSON text
    std::optional<int32_t> imageId = {};  // in the job's client
    std::string path = {};                // of a page that the scanner wrote to a file instead, as the service named it
};

class JobPages {
public:
    enum class Wanted { Page, Info };

    explicit JobPages(TwainRestfulTask& task) : m_task(task) {}

    void Add(JobPage page);
    // No further page will come.
    void End();
    // Answers those who wait, now and later, as cancelled.
    void Cancel();
    // Those of the pages that are files, through a worker.
    void DeleteFiles();

    // By its place in the order of arrival, or by its uid.
    std::optional<JobPage> ResolvePageKey(const std::string& key) const;
    // Answers with the page as the request's query asks for it. True when the host has taken the page.
    bool Send(const JobPage& page, RestRequest& request);
    // The bytes of a page that is a file. A failure is the client's error.
    GlobalBlock ReadPageFile(const JobPage& page);

    void Await(Wanted wanted, RestRequestPtr request);
    void ForgetRequestsOf(uint32_t socket);

    bool IsAllDataDelivered() const;

private:
    struct Queue {
        size_t next = 0;  // the first page that has not been fetched
        std::deque<RestRequestPtr> waiting;
        bool isServed = false;  // by a thread, which is the only one
    };

    // These three need the lock.
    bool HasPageFor(Wanted wanted) const;
    bool HasAnswerFor(Wanted wanted) const;
    void Wake();

    void DeletePageFile(const JobPage& page);
    void Serve(Wanted wanted);
    RenderedContent GetJobPageContent(const JobPage& page, const RestRequest& request);
    bool Deliver(Wanted wanted, const JobPage& page, RestRequest& request);
    Queue& QueueOf(Wanted wanted) { return m_queues[ToInt(wanted)]; }

    TwainRestfulTask& m_task;

    mutable std::mutex m_lock;  // guards what follows
    std::vector<JobPage> m_pages;
    Queue m_queues[2];
    bool m_bPagesAsFiles = false;
    bool m_ended = false;
    bool m_cancelled = false;
};
