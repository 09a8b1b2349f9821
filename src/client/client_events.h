// The events through which a scanning client reports to its command task, which turns them into the page's events.
//
// They are raised on whichever thread does the work: a command's, a worker link's or a transfer's. No lock of the
// client is held meanwhile, except that of an encoding under way, so a subscriber may call the client.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/error_code.h"
#include "foundation/events.h"

// What a transfer event is about. The numbers reach the page.
enum class TransferSource : int32_t { Scanner = 1, Webcam = 2 };

inline constexpr int32_t kNoPercentage = -1;

class CClientEvents {
public:
    // Each change of the image list is reported twice: in numbers for older pages, and as JSON for newer ones.
    struct SOnBitmapChanged {
        std::string text;   // the images' numbers joined by ",", or the JSON
        int32_t type = -1;  // an ImageChange
        int32_t index = -1;
        int32_t count = -1;
        // Zeros unless the change concerns exactly one image.
        int32_t width = 0;
        int32_t height = 0;
        int32_t bitCount = 0;
        int32_t xDpi = 0;
        int32_t yDpi = 0;
        int32_t value = -1;   // the source kind of a new image
        bool legacy = false;  // the form in numbers
    };

    struct SOnPercentDone {
        int32_t percent = kNoPercentage;
        std::string text = {};
        bool isTransfer = false;  // an upload or a download
        std::string protocol = {};
    };

    // The network scanner that was used last. The subscriber selects it, or leaves an answer other than 0.
    struct SSourceSelectParams {
        std::string name;
        std::string id;
        int32_t answer = 0;
    };

    events::event<int32_t> m_evtFrameCaptured;  // the generation of the webcam's frame
    events::event<> m_evtPreTransfer;
    events::event<TransferSource> m_evtPostTransfer;
    events::event<const std::string&> m_evtPostTransferAsync;  // JSON about the new image
    events::event<TransferSource> m_evtPostAllTransfers;
    events::event<TransferSource> m_evtPreAllTransfers;
    events::event<> m_evtTransferCancelled;
    events::event<TransferSource> m_evtTransferError;
    events::event<const std::string&> m_evtRemoteScanStatus;
    events::event<> m_evtDiskExceedLimit;
    events::event<> m_evtVideoStopped;
    events::event<SOnBitmapChanged> m_evtBitmapChanged;
    events::event<> m_evtSourceUIClose;
    events::event<ErrorCode, std::string> m_evtMessage;
    // The flag of these two asks the subscriber to wait for the page's answer.
    events::event<const std::string&, bool> m_evtPostLoad;
    events::event<const std::string&, bool> m_evtGetFilePath;
    events::event<const std::string&> m_evtLocalFileSelected;  // the full path
    events::event<SOnPercentDone> m_evtPercentDone;
    events::event<SSourceSelectParams&> m_evtSourceSelect;

    // Removes every subscriber of every event, and waits for those that other threads are calling.
    void ClearEvents();

protected:
    ~CClientEvents() = default;
};
