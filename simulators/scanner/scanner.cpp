/*
 * Serves the operations of an open source as a state machine driven by a table. Handle finds the
 * row for an operation, checks the state against the row's range and calls the handler, so
 * handlers lean on the table for their preconditions. Enabling starts a batch at once or leaves
 * that to the dialog's button; the batch fills m_pages and enters Ready, and PendingXfers takes
 * pages off the front until none is left. Ready and Transferring therefore imply a front page,
 * which the transfer handlers read without a check.
 */
#include "scanner.h"

#include <algorithm>

namespace {

// Stands for any message, in the table of operations.
constexpr TW_UINT16 kAnyMessage = MSG_NULL;

// Record is deduced from the handler's own signature, so the cast of the untyped pointer follows
// the parameter type and a new table row needs no type of its own.
template <class Record>
SReply CallWith(SReply (CScanner::*handler)(TW_UINT16, Record&), CScanner& scanner, TW_UINT16 msg, void* data) {
    return (scanner.*handler)(msg, *static_cast<Record*>(data));
}

template <auto Handler>
SReply Run(CScanner& scanner, TW_UINT16 msg, void* data) {
    return CallWith(Handler, scanner, msg, data);
}

}  // namespace

struct CScanner::SOperation {
    TW_UINT32 dg;
    TW_UINT16 dat;
    TW_UINT16 msg;
    State firstState;
    State lastState;
    SReply (*run)(CScanner& scanner, TW_UINT16 msg, void* data);
};

const CScanner::SOperation* CScanner::FindOperation(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg) {
    using enum State;
    // The first match wins, so the capability rows for SET and RESET must stand before the one for
    // any message. A SET in Ready then stops at its own row and fails with a sequence error; below
    // the general row it would be let through up to Transferring.
    static constexpr SOperation kOperations[] = {
        {DG_CONTROL, DAT_CAPABILITY, MSG_SET, Open, Open, Run<&CScanner::Capability>},
        {DG_CONTROL, DAT_CAPABILITY, MSG_RESET, Open, Open, Run<&CScanner::Capability>},
        {DG_CONTROL, DAT_CAPABILITY, kAnyMessage, Open, Transferring, Run<&CScanner::Capability>},
        {DG_CONTROL, DAT_CUSTOMDSDATA, MSG_GET, Open, Open, Run<&CScanner::CustomData>},
        {DG_CONTROL, DAT_CUSTOMDSDATA, MSG_SET, Open, Open, Run<&CScanner::CustomData>},
        {DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, Open, Open, Run<&CScanner::Enable>},
        {DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDSUIONLY, Open, Open, Run<&CScanner::Enable>},
        {DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, Enabled, Enabled, Run<&CScanner::Disable>},
        {DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, Enabled, Transferring, Run<&CScanner::Event>},
        {DG_CONTROL, DAT_PENDINGXFERS, MSG_GET, Open, Transferring, Run<&CScanner::PendingXfers>},
        {DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, Ready, Transferring, Run<&CScanner::PendingXfers>},
        {DG_CONTROL, DAT_PENDINGXFERS, MSG_RESET, Ready, Ready, Run<&CScanner::PendingXfers>},
        {DG_CONTROL, DAT_SETUPFILEXFER, MSG_GET, Open, Ready, Run<&CScanner::SetupFile>},
        {DG_CONTROL, DAT_SETUPFILEXFER, MSG_SET, Open, Ready, Run<&CScanner::SetupFile>},
        {DG_CONTROL, DAT_SETUPMEMXFER, MSG_GET, Open, Ready, Run<&CScanner::SetupMemory>},
        {DG_IMAGE, DAT_IMAGELAYOUT, MSG_GET, Open, Ready, Run<&CScanner::Layout>},
        {DG_IMAGE, DAT_IMAGELAYOUT, MSG_SET, Open, Open, Run<&CScanner::Layout>},
        {DG_IMAGE, DAT_IMAGELAYOUT, MSG_RESET, Open, Open, Run<&CScanner::Layout>},
        {DG_IMAGE, DAT_IMAGEINFO, MSG_GET, Ready, Transferring, Run<&CScanner::ImageInfo>},
        {DG_IMAGE, DAT_PALETTE8, MSG_GET, Ready, Ready, Run<&CScanner::Palette>},
        {DG_IMAGE, DAT_EXTIMAGEINFO, MSG_GET, Transferring, Transferring, Run<&CScanner::ExtendedInfo>},
        {DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, Ready, Ready, Run<&CScanner::NativeTransfer>},
        {DG_IMAGE, DAT_IMAGEFILEXFER, MSG_GET, Ready, Ready, Run<&CScanner::FileTransfer>},
        {DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, Ready, Transferring, Run<&CScanner::MemoryTransfer>},
    };
    const auto found = std::ranges::find_if(kOperations, [&](const SOperation& operation) {
        return operation.dg == dg && operation.dat == dat && (operation.msg == msg || operation.msg == kAnyMessage);
    });
    return found == std::end(kOperations) ? nullptr : found;
}

CScanner::CScanner(SScript script, std::wstring name, std::function<void(TW_UINT16)> notify)
    : m_script(std::move(script)), m_name(std::move(name)), m_notify(std::move(notify)) {}

SReply CScanner::Handle(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, void* data) {
    const SOperation* operation = FindOperation(dg, dat, msg);
    // An operation without a row is a protocol error; one that has a row but comes in the wrong
    // state is a sequence error.
    if (!operation) return Failure(TWCC_BADPROTOCOL);
    if (m_state < operation->firstState || m_state > operation->lastState) return Failure(TWCC_SEQERROR);

    // A file transfer alone has no record.
    TW_HANDLE nothing = nullptr;
    if (dat == DAT_IMAGEFILEXFER) data = &nothing;
    return data ? operation->run(*this, msg, data) : Failure(TWCC_BADVALUE);
}

SReply CScanner::Capability(TW_UINT16 msg, TW_CAPABILITY& capability) {
    // This looks at the script's fault and not at m_fault, so it strikes at every SET of that
    // capability, not just the first. After a hold the value is still set.
    if (msg == MSG_SET && capability.Cap == m_script.faultCapability) {
        if (m_script.fault == Fault::CrashOnSet) ::TerminateProcess(::GetCurrentProcess(), EXCEPTION_ACCESS_VIOLATION);
        if (m_script.fault == Fault::HoldOnSet) WaitForRelease();
    }
    return m_caps.Handle(msg, capability);
}

SReply CScanner::CustomData(TW_UINT16 msg, TW_CUSTOMDSDATA& data) {
    if (msg == MSG_GET) {
        const std::string settings = m_caps.Export();
        data = {static_cast<TW_UINT32>(settings.size()), HandOver(AsBytes(settings))};
        return kSuccess;
    }
    const std::vector<uint8_t> block = CopyBlock(data.hData);
    if (data.InfoLength > block.size()) return Failure(TWCC_BADVALUE);
    // The global block can be larger than what was asked for, so only InfoLength bytes count as
    // settings; the check above keeps that length within the block.
    return m_caps.Import(AsText(block).substr(0, data.InfoLength));
}

SReply CScanner::Layout(TW_UINT16 msg, TW_IMAGELAYOUT& layout) {
    if (msg == MSG_SET) return m_caps.SetAreaInUnits(FromTwain(layout.Frame));
    if (msg == MSG_RESET) m_caps.ResetArea();
    // Outside a batch the queue is empty, and the layout then speaks of page 1 on sheet 1.
    const SPage page = m_pages.empty() ? SPage{1, 1} : m_pages.front();
    layout = {ToTwain(m_caps.AreaInUnits()), static_cast<TW_UINT32>(page.sheet), static_cast<TW_UINT32>(page.number),
              1};
    return kSuccess;
}

SReply CScanner::Enable(TW_UINT16 msg, TW_USERINTERFACE& ui) {
    if (m_script.fault == Fault::CrashOnEnable) ::TerminateProcess(::GetCurrentProcess(), EXCEPTION_ACCESS_VIOLATION);
    const bool settingsOnly = msg == MSG_ENABLEDSUIONLY;
    const bool withDialog = ui.ShowUI || settingsOnly;
    // The pages are loaded here only to see whether there are any. With a dialog that question
    // waits until the button is pressed, and StartBatch answers it with a notice instead of a
    // failure.
    if (!withDialog && LoadPages().empty()) return Failure(TWCC_NOMEDIA);

    // Must come first: StartBatch may move on to Ready, which a later assignment would undo, and
    // the dialog's callback ignores buttons in any state but Enabled.
    m_state = State::Enabled;
    if (withDialog) {
        ShowDialog(static_cast<HWND>(ui.hParent), settingsOnly);
    } else {
        StartBatch();
    }
    return kSuccess;
}

void CScanner::ShowDialog(HWND owner, bool settingsOnly) {
    m_dialog.emplace(owner, m_name, settingsOnly ? L"OK" : L"Scan", [this, settingsOnly](int button) {
        if (m_state != State::Enabled) return;
        if (button != IDOK) return m_notify(MSG_CLOSEDSREQ);
        settingsOnly ? m_notify(MSG_CLOSEDSOK) : StartBatch();
    });
    if (m_script.dialog != DialogUser::Waits) m_dialog->Press(m_script.dialog == DialogUser::Closes ? IDCANCEL : IDOK);
}

// Every batch finds the feeder filled anew.
std::deque<SPage> CScanner::LoadPages() const {
    const bool feeder = m_caps.Value(CAP_FEEDERENABLED);
    const int sides = feeder && m_caps.Value(CAP_DUPLEXENABLED) ? 2 : 1;
    // The flatbed holds one sheet. Without automatic feeding the feeder gives at most one, and
    // still none when the script has none.
    const int sheets = !feeder ? 1 : m_caps.Value(CAP_AUTOFEED) ? m_script.sheets : std::min(m_script.sheets, 1);
    const bool skipBlank = m_caps.Value(ICAP_AUTODISCARDBLANKPAGES) != TWBP_DISABLE;
    const auto limit = static_cast<size_t>(m_caps.Value(CAP_XFERCOUNT));  // -1 is none

    std::deque<SPage> pages;
    // The limit counts the pages kept, not the sides looked at: with page 2 blank and skipped, a
    // limit of 3 yields pages 1, 3 and 4.
    for (int i = 0; i < sheets * sides && pages.size() < limit; ++i) {
        // Numbers count sides, skipped ones included. In duplex i = 3 is page 4, the back of sheet
        // 2.
        const SPage page = {i + 1, i / sides + 1, i % sides == 1, m_script.blankPages.contains(i + 1)};
        if (!page.blank || !skipBlank) pages.push_back(page);
    }
    return pages;
}

void CScanner::StartBatch() {
    // The queue is empty whenever the state is Enabled, so leaving it alone makes the batch fail
    // after Enable has found pages.
    if (m_fault != Fault::EmptyFeederNotice) m_pages = LoadPages();
    if (m_pages.empty()) {
        // Set before the notice goes out, so that the reason is there if the application asks for
        // it while being notified.
        m_ownCondition = TWCC_NOMEDIA;
        return m_notify(MSG_CLOSEDSREQ);
    }
    m_state = State::Ready;
    m_notify(MSG_XFERREADY);
}

SReply CScanner::Disable(TW_UINT16, TW_USERINTERFACE&) {
    m_dialog.reset();
    m_state = State::Open;
    return kSuccess;
}

SReply CScanner::Event(TW_UINT16, TW_EVENT& event) {
    if (!event.pEvent) return Failure(TWCC_BADVALUE);
    event.TWMessage = MSG_NULL;
    // The answer tells the application whether the message was the dialog's, in which case it must
    // not dispatch it itself. Without a dialog none is.
    const bool own = m_dialog && m_dialog->Process(*static_cast<MSG*>(event.pEvent));
    return {own ? TWRC_DSEVENT : TWRC_NOTDSEVENT};
}

SReply CScanner::PendingXfers(TW_UINT16 msg, TW_PENDINGXFERS& pending) {
    // The current page leaves the queue before the count is taken, so Count is what remains: 2
    // after the first of 3. Ending in Ready, without a transfer, skips the page.
    if (msg == MSG_ENDXFER) m_pages.pop_front();
    if (msg == MSG_RESET) m_pages.clear();
    pending.Count = static_cast<TW_UINT16>(m_pages.size());
    if (msg == MSG_GET) return kSuccess;

    // A further page makes the source Ready at once, with no new MSG_XFERREADY.
    m_state = m_pages.empty() ? State::Enabled : State::Ready;
    if (m_pages.empty() && m_dialog && m_script.dialog == DialogUser::ScansAndCloses) m_notify(MSG_CLOSEDSREQ);
    return kSuccess;
}
