// What the worker links ask of the service's client, beyond what its CImageOperator offers. Unless said otherwise the
// calls come on the thread that asked for the operation, in the order of the worker's packets and with no lock held.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/bytes.h"
#include "foundation/error_code.h"
#include "foundation/global_block.h"
#include "imageio/operation_events.h"
#include "twain/member_id.h"

struct SSourceUISettings {
    bool showUI = false;
    bool disableAfterAcquire = true;
};

class IWorkerClient {
public:
    virtual SSourceUISettings GetSourceUISettings() const = 0;
    // In milliseconds; below 1 for no limit. It starts anew with each event of a scan.
    virtual int32_t GetWorkerTimeout(MemberId operation) const = 0;

    // Takes over a state that the worker sent, error code included. False when it is damaged.
    virtual bool LoadWorkerState(ByteView state) = 0;

    // A page is complete and its state is loaded. It is (kNoImage, 0) when the page went to a file. False when the
    // worker names the file of another transfer, which is not announced; a page in the list is, without it.
    virtual bool OnTransferFileInfo(int32_t number, uint32_t sourceKind) = 0;
    // Follows every post-load event, and every file-path event, of which it gives the folder and the name.
    virtual void OnPostLoadAsync(const SPostLoadEvent& event, MemberId operation) = 0;
    // On a link's own thread, at any time until the links are destroyed.
    virtual void OnRemoteScanStatus(const std::string& status) = 0;
    // Likewise. A frame's block is empty when its pixels are in the shared section.
    virtual void OnWebcamFrame(GlobalBlock /*dib*/) {}
    // Success when it was stopped by a request, else why it ended by itself, with the camera's own text.
    virtual void OnVideoStopped(ErrorCode /*code*/, std::string_view /*text*/) {}
    virtual void OnFileWorkerGone() {}

protected:
    ~IWorkerClient() = default;
};
