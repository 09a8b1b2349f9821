// A worker's end of the section road (worker/link/page_section.h) for the pages of one request, through which every
// packet of that request goes until its end.
//
// Two sections take turns: the service copies a page out of one while the next is written into the other. The
// acknowledgement of a page is awaited only before its section could be written again: before the next page is sent,
// before any other packet that awaits an acknowledgement (which come in the order of what they answer), and before
// the request ends (Settle). One thread calls.
#pragma once

#include <array>
#include <optional>

#include "worker/link/page_section.h"
#include "worker/server/service_link.h"

class CPageHandover {
public:
    CPageHandover(CServiceLink& link, CPendingTask& task) : m_link(link), m_task(task) {}
    // The sections are closed: every page must have been settled, or the link be gone.
    ~CPageHandover() = default;

    // A page, in a section where it is large and one can be had, else through the pipe. `header` is that of the
    // page's Image event. False when the service is gone.
    bool SendPage(TaskPackageHeader header, ByteView page);
    // Any other packet of the request, as CServiceLink::SendBack sends it.
    std::optional<GlobalBlock> SendBack(TaskPackageHeader header, ByteView payload = {});
    // Awaits the acknowledgement of the page that the service may still be copying, if there is one.
    void Settle();

private:
    // False when the page is to go through the pipe: it is small, or no section could be had; also when the service
    // is gone, which the pipe then tells too.
    bool SendInSection(TaskPackageHeader header, ByteView page);
    static bool Fits(const std::optional<PageSection>& section, size_t size);
    // A section of the service's for the turn; no page may be awaiting its acknowledgement.
    std::optional<PageSection> Ask(TaskPackageHeader header, uint32_t turn, size_t size);

    CServiceLink& m_link;
    CPendingTask& m_task;
    std::array<std::optional<PageSection>, kPageSectionTurns> m_sections;
    uint32_t m_next = 0;
    bool m_awaited = false;
};
