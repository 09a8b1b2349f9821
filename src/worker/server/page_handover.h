// A worker's end of the section road (worker/link/page_section.h) for the pages of one request: the file worker's
// loaded pages and the scan worker's scanned ones.
//
// Two sections take turns: the service copies a page out of one while the next is written into the other. The
// acknowledgement of a page is awaited only before its section could be written again: before the next page is sent,
// and before any other packet that awaits one or ends the request (Settle). A request whose pages cannot overlap uses
// one section, which is written again once its page has been acknowledged. One thread calls.
#pragma once

#include <array>
#include <optional>

#include "worker/link/page_section.h"
#include "worker/server/service_link.h"

class CPageHandover {
public:
    // `turns` is 1 or kPageSectionTurns.
    CPageHandover(CServiceLink& link, CPendingTask& task, uint32_t turns = kPageSectionTurns)
        : m_link(link), m_task(task), m_turns(turns) {}
    // The sections are closed: every page must have been settled, or the link be gone.
    ~CPageHandover() = default;

    enum class Road {
        Pipe,     // the page is to go through the pipe: it is small or too large, or no section could be had
        Section,  // it has been handed over
        Gone,     // the service is gone, and the page with it
    };
    // `header` is that of the page's Image event.
    Road Send(TaskPackageHeader header, ByteView page);
    // Awaits the acknowledgement of the page that the service may still be copying, if there is one.
    void Settle();

private:
    static bool Fits(const std::optional<PageSection>& section, size_t size);
    // A section of the service's for the turn; no page may be awaiting its acknowledgement.
    std::optional<PageSection> Ask(TaskPackageHeader header, uint32_t turn, size_t size);

    CServiceLink& m_link;
    CPendingTask& m_task;
    const uint32_t m_turns;
    std::array<std::optional<PageSection>, kPageSectionTurns> m_sections;
    uint32_t m_next = 0;
    bool m_awaited = false;
};
