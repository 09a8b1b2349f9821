#include "worker/server/non_scan_task.h"

#include "foundation/log.h"
#include "foundation/this_module.h"
#include "imaging/editing/print.h"
#include "worker/server/recognition_tasks.h"
#include "worker/server/window_watch.h"

CNonScanTask::CNonScanTask(CServiceLink& link, CWindowWatch& watch, CRecognitionTasks& recognition, HWND window,
                           CServiceLink::Request request)
    : m_link(link),
      m_watch(watch),
      m_recognition(recognition),
      m_request(std::move(request)),
      m_operation(m_request.task->Request().task),
      m_scratch(GetThisModule()),
      m_pages(link, *m_request.task) {
    m_scratch.SetTWAINWindowHandle(window, GetThisModule());
}

void CNonScanTask::Run() {
    const std::optional<SOperationParam> record = m_scratch.LoadOperationParam(m_request.payload);
    if (!record || record->dwOperation != m_operation) {
        LogTrace("CTwainServer::ProcessNonScanTask.LoadOperationParam failed\r\n");
        return m_link.ReplyFailure(m_request.task, record ? ErrorCode::GeneralFailure : m_scratch.GetErrorCode());
    }
    m_scratch.SetWorkerTask(this);

    std::optional<CWindowWatch::Front> front;
    if (NeedsFront()) front.emplace(m_watch, m_scratch.GetTransferOptions());
    const GlobalBlock output = RunOperation(*record);
    front.reset();
    m_pages.Settle();

    TaskPackageHeader header = m_request.task->Request();
    header.status = PacketStatus::Completed;
    const GlobalBlock result = m_scratch.SaveOperationResult(*record, header.sequence, output);
    if (!result) return m_link.ReplyFailure(m_request.task, ErrorCode::LowMemory);
    m_link.Finish(m_request.task, header, result);
}

bool CNonScanTask::NeedsFront() const {
    if (m_operation == MemberId::OCRRecognize) return false;
    return m_scratch.GetSettings().showFileDialog || m_operation == MemberId::ShowFileDialog ||
           m_operation == MemberId::SaveBlobToFile || m_operation == MemberId::Print;
}

GlobalBlock CNonScanTask::RunOperation(const SOperationParam& record) {
    if (std::optional<GlobalBlock> output = m_scratch.RunOperation(record)) return std::move(*output);

    switch (m_operation) {
    case MemberId::CopyToClipboard:
    case MemberId::CutToClipboard: m_scratch.CopyDIBToClipboard(FromRecord<ImageRequest>(record).dib); break;
    case MemberId::CropToClipboard:
    case MemberId::CutFrameToClipboard: {
        const auto image = FromRecord<ImageRequest>(record);
        m_scratch.CopyRegionToClipboard(image.dib, image.region);
        break;
    }
    case MemberId::LoadDibFromClipboard: m_scratch.LoadDibFromClipboard(); break;
    case MemberId::Print: Print(FromRecord<PrintImagesRequest>(record)); break;
    case MemberId::GetAddOnVersion: {
        const auto addOn = FromRecord<AddOnVersionRequest>(record);
        const auto version =
            m_scratch.GetAddOnVersionInner(addOn.name, addOn.modulePath, m_recognition.GetOCRLanguage());
        return GlobalBlock::CopyOf(AsBytes(version.value_or("")));
    }
    case MemberId::ReadBarcode: return CRecognitionTasks::ReadBarcode(m_scratch, FromRecord<ImageRequest>(record));
    case MemberId::OCRRecognize: return m_recognition.OCRRecognize(m_scratch, record);
    case MemberId::OCRProRecognize:
        return CRecognitionTasks::OCRProRecognize(m_scratch, FromRecord<OcrProRequest>(record));
    case MemberId::SetOCRLanguage: m_recognition.SetOCRLanguage(FromRecord<OcrLanguageRequest>(record).language); break;
    default: m_scratch.SetErrorCode(ErrorCode::MethodNotSupported); break;
    }
    return {};
}

void CNonScanTask::Print(const PrintImagesRequest& request) {
    if (!m_scratch.AddStandIns(request.images)) return;
    CPrint job(m_scratch, GetThisModule(), request.showDialog);
    if (job.Print(m_scratch.GetMainWindow(), 1, static_cast<uint16_t>(request.images.size()), 1)) {
        m_scratch.ClearError();
    } else if (m_scratch.GetErrorCode() == ErrorCode::Success) {
        m_scratch.SetErrorCode(request.showDialog ? ErrorCode::UserCancelled : ErrorCode::GeneralFailure);
    }
}

TaskPackageHeader CNonScanTask::HeaderOf(PacketEvent event) const {
    TaskPackageHeader header = m_request.task->Request();
    header.status = PacketStatus::Reply;
    header.event = event;
    return header;
}

void CNonScanTask::OnImage(const SLoadedImage& image) {
    TaskPackageHeader header = HeaderOf(PacketEvent::Image);
    header.value = static_cast<int32_t>(image.sourceKind);
    header.nonScanFlag = image.flags;
    m_pages.SendPage(header, image.data);
}

// Only after a load does the page get to hold the operation up.
void CNonScanTask::OnPostLoad(const SPostLoadEvent& event) {
    const bool waits = !event.afterSave && (m_scratch.GetFileEventMask() & FileEvent::kPostLoad);
    m_pages.SendBack(HeaderOf(waits ? PacketEvent::PostLoad : PacketEvent::PostLoadAsync), PackRecord(event));
}

void CNonScanTask::OnFilePath(const SFilePathEvent& event) {
    if (!(m_scratch.GetFileEventMask() & FileEvent::kGetFilePath)) return;
    m_pages.SendBack(HeaderOf(PacketEvent::FilePath), PackRecord(event));
}

void CNonScanTask::OnProgress(const SProgressEvent& event) {
    m_pages.SendBack(HeaderOf(PacketEvent::Progress), PackRecord(event));
}

GlobalBlock CNonScanTask::FetchImage(int32_t number) {
    TaskPackageHeader header = HeaderOf(PacketEvent::None);
    header.value = number;
    return m_pages.SendBack(header).value_or(GlobalBlock());
}
