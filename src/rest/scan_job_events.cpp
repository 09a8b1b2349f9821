// What a job makes of its scan's events, on the thread that scans, and what it tells the page that watches it.
#include "client/twain_client.h"
#include "foundation/identifiers.h"
#include "foundation/json_members.h"
#include "foundation/log.h"
#include "foundation/scope_exit.h"
#include "rest/restful_task.h"
#include "rest/scan_job.h"
#include "rest/socket_protocol.h"
#include "worker/link/packet.h"

namespace {

// The worker stops bringing the driver's windows to the front.
Json::Value StopWatchingFrontEvent() {
    Json::Value event;
    event["sequence"] = std::rand();
    event["type"] = ScannerUIEventRecord::kStopWatchingFront;
    return event;
}

}  // namespace

void ScanJob::OnTransfersBegin() {
    m_task.RestartClock();
    AnswerWaitingCreation();
    m_task.Client().SendEventToScannerUI(StopWatchingFrontEvent());
}

RestRequestPtr ScanJob::TakeWaitingCreation() {
    const std::scoped_lock lock(m_lock);
    return std::exchange(m_pCreateRequest, nullptr);
}

void ScanJob::AnswerWaitingCreation() {
    if (const RestRequestPtr request = TakeWaitingCreation()) {
        LogDebug("scan job created");
        AnswerCreation(*request);
    }
}

void ScanJob::OnPageTransferred(const std::string& infoJson) {
    // The time that it takes us to store the page is not the scanner's.
    m_task.StopClock();
    const ScopeExit restartClock([this] { m_task.RestartClock(); });
    AnswerWaitingCreation();  // for a source that did not announce its transfers

    Json::Value info = ParseJsonObject(infoJson);
    JobPage page;
    if (JsonMember(info, "imageId").isInt()) {
        page.imageId = info["imageId"].asInt();
        if (const CCachedImagePtr image = m_task.Client().GetCachedImage(*page.imageId)) {
            info["imageuid"] = page.uid = image->Uid();
        }
        info["url"] =
            m_task.GetServerOrigin() + "/api/device/scanners/jobs/" + m_task.GetId() + "/next-page?page=" + page.uid;
        if (m_options.output) SaveToOutputDocument(*page.imageId, info);
    } else {
        page.path = JsonText(info, "path");
        if (page.path.empty()) return;
        page.uid = GenerateUid();
    }
    page.info = SerializeJson(info);
    m_task.Pages().Add(std::move(page));

    if (m_strWebviewUid.empty()) return;
    Json::Value event = BuildEvent("onPostTransferAsync");
    event["callback"]["method"] = "GET";
    event["callback"]["url"] = JsonMember(info, "url");
    event["evt"]["info"] = std::move(info);
    LogDebug("ready to send scanner post info event to viewer %s", m_strWebviewUid.c_str());
    if (!SendEvent(event)) LogDebug("webview uid %s had been deleted", m_strWebviewUid.c_str());
}

// A page that cannot be saved stays with the job, and its info lacks "document". The scan goes on, and keeps its own
// error, but the first page that the document did not take faults the job: its pages are in the job's memory alone.
void ScanJob::SaveToOutputDocument(int32_t imageId, Json::Value& info) {
    CTwainClient& client = m_task.Client();
    Json::Value pages;
    client.KeepingError([&] {
        Json::Value saved;
        if (client.SaveImagesToStorage(*m_options.output, {&imageId, 1}, {}, saved)) {
            pages = std::move(saved["imageIds"]);
            return;
        }
        LogDebug("Failed to save image to document %s", client.GetCurrentErrorString().c_str());
        const std::scoped_lock lock(m_lock);
        if (!m_outputFailure) m_outputFailure = *ClientErrorReply(m_task).error;
    });
    if (pages.empty()) return;
    info["document"]["uid"] = m_options.output->uid;
    info["document"]["page"] = pages[pages.size() - 1];
}

void ScanJob::NotifyScanCompleted() const {
    if (m_strWebviewUid.empty()) return;
    LogDebug("ready to send scanner all transfers completed event to viewer %s", m_strWebviewUid.c_str());
    if (SendEvent(BuildEvent("onPostAllTransferAsync"))) return;
    LogDebug("webview uid %s had been deleted(NotifyScanCompleted)", m_strWebviewUid.c_str());
}

Json::Value ScanJob::BuildEvent(const char* name) const {
    const SessionKind kind = m_strWebviewUid == m_task.GetId() ? SessionKind::Job : SessionKind::Webview;
    Json::Value event = BuildWebsocketResponse(m_strWebviewUid, RestWsMethodNames::kEvent, kind);
    event["websocket"]["response"] = BuildWebsocketResponse(m_strWebviewUid, name, kind);
    event["evt"]["name"] = name;
    return event;
}

// False when the session that watches is gone.
bool ScanJob::SendEvent(const Json::Value& event) const {
    HostConnection channel;
    const auto findChannel = [&](TwainRestfulTask& viewer) { channel = viewer.GetEventChannel(); };
    if (!TwainRestfulTask::With(m_strWebviewUid, findChannel)) return false;
    if (channel.send) SendBackToHost(channel, SerializeJson(event));
    return true;
}
