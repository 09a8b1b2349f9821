// An open source, from MSG_OPENDS to MSG_CLOSEDS. It answers an operation only in the states that the standard allows.
//
//   Open (4) --ENABLEDS--> Enabled (5) --XFERREADY--> Ready (6) --a transfer--> Transferring (7)
//            <-DISABLEDS--             <--RESET, or the last ENDXFER--      <--ENDXFER--
#pragma once

#include <deque>
#include <functional>
#include <optional>

#include "capabilities.h"
#include "dialog.h"
#include "page_painter.h"
#include "reply.h"
#include "script.h"

class CScanner {
public:
    // `notify` sends MSG_XFERREADY and its kin to the application.
    CScanner(SScript script, std::wstring name, std::function<void(TW_UINT16 notice)> notify);

    SReply Handle(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, void* data);
    bool CanClose() const { return m_state == State::Open; }
    // Why the scanner gave up by itself, reported once.
    TW_UINT16 TakeOwnCondition() { return std::exchange(m_ownCondition, TWCC_SUCCESS); }

private:
    enum class State { Open = 4, Enabled, Ready, Transferring };
    struct SOperation;
    static const SOperation* FindOperation(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg);

    // scanner.cpp
    SReply Capability(TW_UINT16 msg, TW_CAPABILITY& capability);
    SReply CustomData(TW_UINT16 msg, TW_CUSTOMDSDATA& data);
    SReply Layout(TW_UINT16 msg, TW_IMAGELAYOUT& layout);
    SReply Enable(TW_UINT16 msg, TW_USERINTERFACE& ui);
    SReply Disable(TW_UINT16 msg, TW_USERINTERFACE& ui);
    SReply Event(TW_UINT16 msg, TW_EVENT& event);
    SReply PendingXfers(TW_UINT16 msg, TW_PENDINGXFERS& pending);
    void ShowDialog(HWND owner, bool settingsOnly);
    std::deque<SPage> LoadPages() const;
    void StartBatch();

    // transfers.cpp
    SReply ImageInfo(TW_UINT16 msg, TW_IMAGEINFO& info);
    SReply Palette(TW_UINT16 msg, TW_PALETTE8& palette);
    SReply ExtendedInfo(TW_UINT16 msg, TW_EXTIMAGEINFO& request);
    SReply SetupFile(TW_UINT16 msg, TW_SETUPFILEXFER& setup);
    SReply SetupMemory(TW_UINT16 msg, TW_SETUPMEMXFER& setup);
    SReply NativeTransfer(TW_UINT16 msg, TW_HANDLE& image);
    SReply FileTransfer(TW_UINT16 msg, TW_HANDLE& nothing);
    SReply MemoryTransfer(TW_UINT16 msg, TW_IMAGEMEMXFER& strip);
    SReply BeginTransfer(TW_UINT16 mechanism);
    bool WriteJpegStrip(TW_IMAGEMEMXFER& strip, MutableByteView buffer);
    bool WriteRowStrip(TW_IMAGEMEMXFER& strip, MutableByteView buffer);
    SPageFormat Format() const;
    bool IsCompressed() const;

    const SScript m_script;
    const std::wstring m_name;
    const std::function<void(TW_UINT16)> m_notify;
    CCapabilities m_caps{m_script};
    State m_state = State::Open;
    std::optional<CDialog> m_dialog;
    TW_SETUPFILEXFER m_file = {"TWAIN.TMP", TWFF_BMP, 0};
    Fault m_fault = m_script.fault;  // until it has struck
    TW_UINT16 m_ownCondition = TWCC_SUCCESS;

    std::deque<SPage> m_pages;  // the first is the one being transferred
    CPagePainter m_painter;

    // The transfer under way.
    struct STransfer {
        DibView image;
        std::vector<uint8_t> jpeg;
        size_t sent = 0;  // rows, or bytes of the JPEG
        bool over = false;
        bool falseSize = false;
        bool cutJpeg = false;
    } m_transfer;
};
