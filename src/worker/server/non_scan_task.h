// One file, clipboard, printing or recognition operation, run on a scratch client that has the sender's settings.
// Its pages and events go to the service as they come, and its result ends the task. One thread does it all.
#pragma once

#include "client/browser_add_on_base.h"
#include "worker/server/page_handover.h"
#include "worker/server/service_link.h"

class CRecognitionTasks;
class CWindowWatch;

class CNonScanTask final : private IWorkerTask {
public:
    CNonScanTask(CServiceLink& link, CWindowWatch& watch, CRecognitionTasks& recognition, HWND window,
                 CServiceLink::Request request);

    void Run();

private:
    bool NeedsFront() const;
    GlobalBlock RunOperation(const SOperationParam& record);
    void Print(const PrintImagesRequest& request);

    void OnImage(const SLoadedImage& image) override;
    void OnPostLoad(const SPostLoadEvent& event) override;
    void OnFilePath(const SFilePathEvent& event) override;
    void OnProgress(const SProgressEvent& event) override;
    GlobalBlock FetchImage(int32_t number) override;

    TaskPackageHeader HeaderOf(PacketEvent event) const;

    CServiceLink& m_link;
    CWindowWatch& m_watch;
    CRecognitionTasks& m_recognition;
    const CServiceLink::Request m_request;
    const MemberId m_operation;
    CBrowserAddOnBase m_scratch;
    CPageHandover m_pages;  // the large pages, which the service takes out of sections
};
