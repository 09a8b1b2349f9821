// What the class chain and the workers report, in the forms in which pages know it.
#include <utility>

#include "client/index_list.h"
#include "client/twain_client.h"
#include "foundation/base64.h"
#include "foundation/log.h"
#include "foundation/string_utils.h"

namespace {

constexpr bool kWaitForPage = true;

bool ConcernsOneImage(const BitmapChange& change) {
    return change.numbers.size() == 1 && change.numbers.front() >= 0 && change.header.biSize != 0;
}

int32_t DpiOrDefault(int32_t pelsPerMeter) {
    const int32_t dpi = WholeDpi(pelsPerMeter);
    return dpi != 0 ? dpi : kDefaultDpi;
}

}  // namespace

// ---- Transfers and the image list ----

TransferSource CTwainClient::GetTransferSource() const {
    return IsWebcamPeer() ? TransferSource::Webcam : TransferSource::Scanner;
}

thread_local CTwainClient::ScanEnd* CTwainClient::ScanEnd::t_innermost = nullptr;

CTwainClient::ScanEnd::ScanEnd(CTwainClient& client)
    : m_client(client),
      m_source(client.GetTransferSource()),
      m_outer(std::exchange(t_innermost, this)),
      m_joined(m_outer && Find(client) != this) {}

// Also while an exception unwinds the command, when nothing may leave here: the subscribers build and send the event,
// and may run out of memory. The page then goes without its end, and the service goes on.
CTwainClient::ScanEnd::~ScanEnd() {
    t_innermost = m_outer;
    if (m_joined || m_ended) return;
    m_client.KeepingError([this] {
        try {
            m_client.m_evtPostAllTransfers.Invoke(m_source);
        } catch (const std::exception& failure) {
            Log(LogLevel::Error, "The end of the scan was not raised: %s", failure.what());
        } catch (...) {
            Log(LogLevel::Error, "The end of the scan was not raised.");
        }
    });
}

CTwainClient::ScanEnd* CTwainClient::ScanEnd::Find(const CTwainClient& client) {
    ScanEnd* owner = nullptr;
    for (ScanEnd* scan = t_innermost; scan; scan = scan->m_outer) {
        if (&scan->m_client == &client) owner = scan;
    }
    return owner;
}

void CTwainClient::OnPostAllTransfers() {
    ScanEnd* const scan = ScanEnd::Find(*this);
    if (scan && std::exchange(scan->m_ended, true)) return;
    m_evtPostAllTransfers.Invoke(GetTransferSource());
}

bool CTwainClient::OnTransferFileInfo(int32_t number, uint32_t sourceKind) {
    const std::optional<std::string> file = EndXferFile();
    if (!file && number == kNoImage) return false;
    const std::string info = GetImageInfoJson(number, sourceKind);
    if (file && !file->empty()) {
        AddFileToWhiteList(*file);
        m_evtLocalFileSelected.Invoke(*file);
    }
    m_evtPostTransferAsync.Invoke(info);
    return file.has_value();
}

void CTwainClient::OnBitmapChanged(const BitmapChange& change) {
    SOnBitmapChanged event{.text = FormatIndexList(change.numbers),
                           .type = ToInt(change.type),
                           .index = change.current,
                           .count = change.count,
                           .value = static_cast<int32_t>(change.sourceKind),
                           .legacy = true};
    if (ConcernsOneImage(change)) {
        event.width = change.header.biWidth;
        event.height = change.header.biHeight;
        event.bitCount = change.header.biBitCount;
        event.xDpi = DpiOrDefault(change.header.biXPelsPerMeter);
        event.yDpi = DpiOrDefault(change.header.biYPelsPerMeter);
    }
    m_evtBitmapChanged.Invoke(std::move(event));
}

// ---- Files ----

void CTwainClient::OnPostLoad(const std::string& folder, const std::string& name, ImageFileType type) {
    if (!(GetFileEventMask() & FileEvent::kPostLoad)) return;
    const std::string folderField = folder.empty() ? "" : Base64EncodeString(folder) + ',';
    m_evtPostLoad.Invoke(folderField + Base64EncodeString(name) + ',' + std::to_string(ToInt(type)), kWaitForPage);
}

void CTwainClient::OnGetFilePath(const SFilePathEvent& event) {
    if (!(GetFileEventMask() & FileEvent::kGetFilePath)) return;
    const std::string numbers = FormatString("%d,%d,%d,", event.saveDialog, event.count, event.index);
    m_evtGetFilePath.Invoke(numbers + Base64EncodeString(event.folder) + ',' + Base64EncodeString(event.name),
                            kWaitForPage);
}

void CTwainClient::OnPostLoadAsync(const SPostLoadEvent& event, MemberId operation) {
    LogDebug("CTwainClient::OnPostLoadAsync: %s %s type:%d err:%d islocal:%d isSaved:%d %s.", event.folder.c_str(),
             event.name.c_str(), ToInt(event.type), ToInt(event.error), event.fromFile, event.afterSave,
             MemberName(operation));
    if (event.folder.empty() || event.name.empty()) return;

    const std::string path = event.folder + (event.folder.ends_with('\\') ? "" : "\\") + event.name;
    if (operation == MemberId::ShowFileDialog) {
        AddFileToWhiteList(path);
    } else if (event.error == ErrorCode::Success && event.fromFile) {
        m_evtLocalFileSelected.Invoke(path);
    }
}

// ---- Progress ----

void CTwainClient::OnOperateStatus(const std::string& text, int32_t percent) {
    m_evtPercentDone.Invoke({.percent = percent, .text = text});
}

void CTwainClient::OnInternetTransferPercentage(int32_t percent) {
    switch (percent) {
    case kDownloadStarting: return m_evtPercentDone.Invoke({.text = "Downloading...", .isTransfer = true});
    case kUploadStarting: return m_evtPercentDone.Invoke({.text = "Uploading...", .isTransfer = true});
    default: return m_evtPercentDone.Invoke({.percent = percent, .isTransfer = true, .protocol = "ftp"});
    }
}

void CTwainClient::OnAfterOperate(std::optional<MemberId> /*operation*/, ErrorCode code) {
    ReportEnd();
    m_evtMessage.Invoke(code, GetErrorTextOfCode(code));
}

void CTwainClient::OnAfterOperateEx(MemberId /*operation*/, ErrorCode code) {
    m_evtMessage.Invoke(code, GetErrorTextOfCode(code));
}
