// The client's events as the page gets them. The first value of each is a number in a text: the handle that the page
// must echo where the work waits for it, else 0.
#include <utility>

#include "client/twain_client.h"
#include "dispatch/network_scanners.h"
#include "dispatch/page_waits.h"
#include "dispatch/parameters.h"
#include "dispatch/step_log.h"
#include "dispatch/twain_task.h"
#include "foundation/constants.h"
#include "foundation/json_members.h"
#include "foundation/log.h"
#include "foundation/scope_exit.h"
#include "foundation/string_utils.h"
#include "service/settings.h"

namespace {

// It looks like a handle, but nothing waits for it.
constexpr char kBitmapChangedMark[] = "1111";
// The scripts of this version read image changes as numbers; all others as JSON.
constexpr std::string_view kNumericChangesVersion = "12.0.0;";

template <class... Values>
Answer CreateEventResult(const char* name, Values&&... values) {
    Answer event = CreateSuccess("0", std::forward<Values>(values)...);
    event.kind = Answer::Kind::Event;
    event.name = name;
    return event;
}

Answer CreateBitmapChangedEvent(const TwainTask::SOnBitmapChanged& change) {
    Answer event = CreateEventResult("OnBitmapChanged", change.text);
    event.values[0] = kBitmapChangedMark;
    if (!change.legacy) return event;

    for (const int32_t number : {change.type, change.index, change.count, change.width, change.height, change.bitCount,
                                 change.xDpi, change.yDpi, change.value}) {
        event.values.append(number);
    }
    return event;
}

bool AddsImages(const TwainTask::SOnBitmapChanged& change) {
    const ImageChange type{change.legacy ? change.type : JsonInt(ParseJsonObject(change.text), "type", -1)};
    return type == ImageChange::Appended || type == ImageChange::Inserted;
}

}  // namespace

void TwainTask::SubscribeToClient() {
    CClientEvents& client = *m_pClient;
    client.m_evtPreAllTransfers += {this, &TwainTask::OnPreAllTransfersEvent};
    client.m_evtPreTransfer += {this, &TwainTask::OnPreTransferEvent};
    client.m_evtPostTransfer += {this, &TwainTask::OnPostTransferEvent};
    client.m_evtPostTransferAsync += {this, &TwainTask::OnPostTransferAsyncEvent};
    client.m_evtTransferCancelled += {this, &TwainTask::OnTransferCancelledEvent};
    client.m_evtTransferError += {this, &TwainTask::OnTransferErrorEvent};
    client.m_evtPostAllTransfers += {this, &TwainTask::OnPostAllTransfersEvent};
    client.m_evtSourceUIClose += {this, &TwainTask::OnSourceUICloseEvent};
    client.m_evtRemoteScanStatus += {this, &TwainTask::OnRemoteScanStatusAsyncEvent};
    client.m_evtPostLoad += {this, &TwainTask::OnPostLoadEvent};
    client.m_evtGetFilePath += {this, &TwainTask::OnGetFilePathEvent};
    client.m_evtBitmapChanged += {this, &TwainTask::OnBitmapChangedEvent};
    client.m_evtPercentDone += {this, &TwainTask::OnPercentDoneEvent};
    client.m_evtFrameCaptured += {this, &TwainTask::OnFrameCapturedEvent};
    client.m_evtVideoStopped += {this, &TwainTask::OnVideoStoppedEvent};
    client.m_evtDiskExceedLimit += {this, &TwainTask::OnDiskExceedLimitEvent};
    client.m_evtLocalFileSelected += {this, &TwainTask::OnLocalFileSelectedEvent};
    client.m_evtSourceSelect += {this, &TwainTask::OnSourceSelectEvent};
}

// ---- Sending and waiting ----

HostConnection TwainTask::GetEventChannel() const {
    const std::scoped_lock lock(m_lock);
    return m_eventChannel.connection;
}

bool TwainTask::HasPage() const {
    if (m_pClient->GetClientSocket() != 0) return true;
    LogStep("client disconnected, dont' send event back");
    return false;
}

bool TwainTask::SendToClient(Answer event) {
    const std::string name = event.name;
    LogStep("%sEvent Begin.", name.c_str());
    const ScopeExit logEnd([&] { LogStep("%sEvent end.", name.c_str()); });

    Settle(event);
    const std::scoped_lock lock(m_lock);
    return SendResult(m_eventChannel, std::move(event));
}

void TwainTask::SendEventAndWait(Answer event, Wait wait) {
    if (wait == Wait::No) {
        if (HasPage()) SendToClient(std::move(event));
        return;
    }

    // Begun before the page is looked for, so that it cannot leave unnoticed in between.
    const PageWaits::Wait answer(*m_waits);
    const std::string name = event.name;
    if (!answer.Ended()) {
        Log(LogLevel::Error, "%s request end. CreateEvent failed(%lu). ", name.c_str(), ::GetLastError());
        return;
    }
    // A page whose token was revoked hears of nothing that it would have to answer.
    if (!HasPage() || m_bCutOff) return;

    LogStep("%s request begin.", name.c_str());
    LogStep("%s working. handle = %lld.", name.c_str(), answer.Handle());
    event.values[0] = std::to_string(answer.Handle());
    if (SendToClient(std::move(event))) answer.Ended().Wait();  // nobody can echo what nobody got
    LogStep("%s request end.", name.c_str());
}

// The command of the event's own name. Only a failure is answered.
Answer TwainTask::OnEventResponse(const CommandStruct& command) {
    LogStep("%s response begin.", command.method.c_str());
    const ScopeExit logEnd([&] { LogStep("%s response end.", command.method.c_str()); });
    if (const ParameterReader read(command, 1); read.Failed()) return read.Refusal();

    const int64_t handle = JsonToInt64(command.parameters[0]);
    if (handle == 0 || m_waits->Release(handle)) return NoAnswer();
    Log(LogLevel::Error, "Invalid Event handle. %s end.", command.method.c_str());
    return CreateTypeError();
}

// ---- Transfers ----

void TwainTask::RelayEvent(const char* name, Wait wait) {
    SendEventAndWait(CreateEventResult(name, m_pClient->GetErrorCode(), m_pClient->GetCurrentErrorString()), wait);
}

// A webcam's capture never waits for the page.
void TwainTask::RelayTransferEvent(TransferSource source, const char* scannerName, const char* webcamName,
                                   Wait scannerWait) {
    if (source == TransferSource::Scanner) RelayEvent(scannerName, scannerWait);
    if (source == TransferSource::Webcam) RelayEvent(webcamName);
}

void TwainTask::OnPreAllTransfersEvent(TransferSource source) {
    RelayTransferEvent(source, "OnPreAllTransfers", "OnCaptureStart", Wait::ForPage);
}

void TwainTask::OnPreTransferEvent() {
    RelayEvent("OnPreTransfer", Wait::ForPage);
}

void TwainTask::OnPostTransferEvent(TransferSource source) {
    RelayTransferEvent(source, "OnPostTransfer", "OnCaptureSuccess", Wait::ForPage);
}

void TwainTask::OnTransferCancelledEvent() {
    RelayEvent("OnTransferCancelled");
}

void TwainTask::OnTransferErrorEvent(TransferSource source) {
    if (source == TransferSource::Scanner) return RelayEvent("OnTransferError");
    SendEventAndWait(CreateEventResult("OnCaptureError", m_pClient->GetErrorCode(), m_pClient->GetWebcamErrorText()),
                     Wait::No);
}

void TwainTask::OnPostAllTransfersEvent(TransferSource source) {
    RelayTransferEvent(source, "OnPostAllTransfers", "OnCaptureEnd", Wait::No);
}

void TwainTask::OnSourceUICloseEvent() {
    RelayEvent("OnSourceUIClose");
}

void TwainTask::OnDiskExceedLimitEvent() {
    RelayEvent("OnDiskExceedLimit");
}

// ---- Events that also reach a page which has not shaken hands ----

void TwainTask::OnPreAllTransfersAsyncEvent(const std::string& text) {
    SendToClient(CreateEventResult("OnPreAllTransfersAsync", text));
}

void TwainTask::OnPostTransferAsyncEvent(const std::string& imageJson) {
    SendToClient(CreateEventResult("OnPostTransferAsync", imageJson));
}

void TwainTask::OnRemoteScanStatusAsyncEvent(const std::string& status) {
    SendToClient(CreateEventResult("OnRemoteScanStatusAsync", status));
}

void TwainTask::OnCurrentDeviceSelectedEvent(const std::string& deviceJson) {
    SendToClient(CreateEventResult("OnCurrentDeviceSelected", deviceJson));
}

void TwainTask::OnFrameCapturedEvent(int32_t generation) {
    SendToClient(CreateEventResult("OnFrameCaptured", generation));
    if (m_webcamStream.IsOpen()) m_webcamStream.SendWebcamFrame(m_pClient->GetWebcamFrameAsJpeg());
}

void TwainTask::OnVideoStoppedEvent() {
    m_webcamStream.End();
    RelayEvent("OnVideoStopped");
}

// ---- Events that a page cannot take while it is blocked in a synchronous command ----

bool TwainTask::HoldBack(const char* operation, HeldEvent event) {
    if (m_lRunningSyncCommands == 0 || !HasPage()) return false;
    LogStep("%s cached %s", operation, event.text.c_str());
    const std::scoped_lock lock(m_lock);
    m_heldEvents.push_back(std::move(event));
    return true;
}

// While the other queue still runs a synchronous command they are held again, until that one has been answered.
void TwainTask::SendHeldEvents() {
    std::unique_lock lock(m_lock);
    const std::vector<HeldEvent> events = std::exchange(m_heldEvents, {});
    lock.unlock();

    for (const HeldEvent& event : events) {
        LogStep("ProcessOneCommand: send cached event back %s (%zu)", event.text.c_str(), events.size());
        (this->*event.raise)(event.text, /*wait=*/false);
    }
}

void TwainTask::OnPostLoadEvent(const std::string& text, bool wait) {
    if (HoldBack("OnPostLoadEvent", {&TwainTask::OnPostLoadEvent, text})) return;
    Answer event = CreateEventResult("OnPostLoad", text);
    event.code = m_pClient->GetErrorCode();
    SendEventAndWait(std::move(event), wait ? Wait::ForPage : Wait::No);
}

void TwainTask::OnGetFilePathEvent(const std::string& text, bool wait) {
    if (HoldBack("OnGetFilePathEvent", {&TwainTask::OnGetFilePathEvent, text})) return;
    SendEventAndWait(CreateEventResult("OnGetFilePath", text), wait ? Wait::ForPage : Wait::No);
}

void TwainTask::OnBitmapChangedEvent(SOnBitmapChanged change) {
    if (!HasPage() || change.legacy != ContainsText(GetClientVersion(), kNumericChangesVersion)) return;
    if (m_lRunningSyncCommands == 0) {
        SendToClient(CreateBitmapChangedEvent(change));
        return;
    }

    LogStep("sync call, ignore onbitmapchanged event.");
    if (!AddsImages(change)) return;
    const std::scoped_lock lock(m_lock);
    m_heldBitmapChanges.push_back(std::move(change));
}

std::vector<TwainTask::SOnBitmapChanged> TwainTask::TakeHeldBitmapChanges() {
    const std::scoped_lock lock(m_lock);
    return std::exchange(m_heldBitmapChanges, {});
}

void TwainTask::OnPercentDoneEvent(SOnPercentDone progress) {
    if (m_lRunningSyncCommands > 0) {
        LogStep("sync call, ignore onpercentdone event.");
    } else if (HasPage()) {
        SendToClient(CreateEventResult("OnPercentDone", progress.percent, progress.text, progress.isTransfer,
                                       progress.protocol));
    }
}

// ---- Events for the host ----

void TwainTask::OnLocalFileSelectedEvent(const std::string& path) {
    constexpr char kCommand[] = "addFileToWhiteList";
    const HostModuleCallFunction callModule = GetEventChannel().functions.moduleCall;
    if (!callModule) return;

    LogDebug("OnLocalFileSelected event: %s-%s.", kCommand, path.c_str());
    const std::string domain = m_pClient->GetCurrentDomain();
    callModule(kCompanionModuleAlias, nullptr, kCommand, path.c_str(), reinterpret_cast<uintptr_t>(domain.c_str()));
}

void TwainTask::OnSourceSelectEvent(CClientEvents::SSourceSelectParams& params) {
    NetworkScanners scanners(m_pfnHostModuleCallEx);
    std::optional<Json::Value> device = scanners.FindEsclDevice(params.id);
    if (!device) device = scanners.FindWifiDirectDevice(params.id);
    params.answer = ToInt(device ? ErrorCode::Success : ErrorCode::SourceNotFound);
    if (!device) return;

    m_pClient->SetDeviceJson(SerializeJson(*device));
    const std::string name = JsonText(*device, "name");
    const std::string uuid = JsonText(JsonMember(*device, "deviceInfo"), "UUID");
    if (!name.empty()) SaveLatestSource(SourceType::kEscl, AnsiToUtf8Base64(name), AnsiToUtf8Base64(uuid));
}
