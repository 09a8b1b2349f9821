// One request to a worker, from its sending to its end, on the thread that asked for it. See worker_links.h.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "imagestore/cached_image.h"
#include "imagestore/image_events.h"
#include "worker/link/page_section.h"
#include "worker/link/task_list.h"
#include "worker/link/worker_client.h"

class CImageOperator;
class CWorkerConnection;

class CWorkerRequest {
public:
    struct Answer {
        GlobalBlock result;        // of an operation record
        int32_t value = kNoValue;  // of Authenticate
    };

    // All that the worker may ask for, by the numbers that the request gives them.
    using Images = std::map<int32_t, CCachedImagePtr>;
    // Taken beforehand: other threads may remove and move images while the worker fetches one after the other.
    static Images HoldImagesOf(const CImageOperator& session, MemberId operation, ByteView request);

    // `header` needs its task and its nonScanFlag.
    CWorkerRequest(CImageOperator& session, IWorkerClient& client, std::shared_ptr<CWorkerConnection> worker,
                   TaskPackageHeader header, Images images = {});
    ~CWorkerRequest();

    enum class Delivery {
        Final,
        MayHandOver,  // to another worker, when this one died before it took the request
    };

    // Records the outcome. When the worker is gone afterwards, `afterWorkerExit` runs before the last events. Nothing,
    // with no outcome recorded and the worker told to exit, when the request may be handed over.
    std::optional<Answer> Run(ByteView request, const std::function<void()>& afterWorkerExit = {},
                              Delivery delivery = Delivery::Final);

private:
    enum class Progress { Waiting, Over };

    // worker_request.cpp
    bool Serve();
    bool WasNeverTaken(ErrorCode sent) const;
    Progress ProcessPacket(Packet packet);
    Progress ProcessFailure(const TaskPackageHeader& header);
    void EndWithoutAnswer();
    void EndAsCancelled();
    void RaiseEndingEvents();
    Progress Acknowledge(TaskPackageHeader header, ByteView payload = {});
    Progress Abandon(ErrorCode error, const char* reason);
    std::optional<int32_t> AddImage(Packet packet);
    Progress RefuseImage();
    // The large pages of a scan or a load come through sections of the service's.
    Progress GrantPageSection(const Packet& packet);
    Progress ProcessImageSection(Packet packet);

    // scan_packets.cpp
    Progress ProcessTask(Packet packet);
    Progress ProcessScannedImage(Packet packet);
    Progress StoreScannedImage(Packet packet);
    Progress ProcessTransferEvent(const TaskPackageHeader& header);
    // False when the worker named the file of another transfer.
    bool AnnounceTransfer();

    // non_scan_packets.cpp
    Progress ProcessNonScanTask(Packet packet);
    Progress ProcessLoadedImage(Packet packet);
    Progress SendImage(const TaskPackageHeader& header);
    bool ApplyEvent(const Packet& packet);
    void ApplyPostLoad(const SPostLoadEvent& event, PacketEvent kind);
    void ApplyFilePath(const SFilePathEvent& event);

    CImageOperator& m_session;
    IWorkerClient& m_client;
    const std::shared_ptr<CWorkerConnection> m_worker;
    const MemberId m_operation;
    const SSourceUISettings m_sourceUI;
    const Images m_images;
    PendingTaskPtr m_task;
    PageSections m_pageSections;

    Answer m_answer;
    std::optional<PacketEvent> m_ending;  // what the session is told last
    struct StoredPage {
        int32_t number = kNoImage;
        uint32_t sourceKind = 0;
    };
    // A page in the list whose OnPostTransferAsync has not been raised. The worker sends that event after the page,
    // once the page has answered OnPostTransfer; a worker that dies meanwhile leaves it to the request's end.
    std::optional<StoredPage> m_unannounced;
    std::optional<Packet> m_still;  // a camera's, until the worker tells that it has been transferred
};
