/*
 * Exposes VirtualCameras as the module's plain functions, which take an instance pointer and
 * return 1 or 0. Nearly all go through Run, which turns exceptions into a recorded error that a
 * later SaveTwainBaseforClient hands to the caller. A caller loads a request, calls an operation
 * and then fetches the reply; pictures come through GetFrame. Data leaves in blocks from the
 * caller's own allocator.
 */
#include <corvantis/webcam.h>

#include <algorithm>
#include <functional>

#include "cameras.h"
#include "foundation/paths.h"
#include "foundation/string_utils.h"
#include "raster/barrier.h"

// Adds nothing but the type name that the entries use. It is created and deleted as this type, so
// the base needs no virtual destructor.
struct WebcamInstance : VirtualCameras {
    using VirtualCameras::VirtualCameras;
};

namespace {

// No exception leaves the module: it becomes the error of the next reply.
int32_t Run(WebcamInstance* instance, auto operation) noexcept {
    // ModuleError keeps its code and text; any other standard exception is reported as LowMemory.
    try {
        std::invoke(operation, *instance);
        return true;
    } catch (const ModuleError& error) {
        instance->RecordError(ErrorCode{error.Code()}, error.what());
    } catch (const std::exception&) {
        instance->RecordError(ErrorCode::LowMemory, {});
    }
    return false;
}

void HandOut(ByteView bytes, ModuleAllocator allocate, void** block) {
    // The allocator signals success with 0. The bytes are copied, so the caller's block does not
    // depend on the module's memory.
    if (allocate(block, bytes.size()) != 0) throw std::bad_alloc();
    std::copy_n(bytes.data(), bytes.size(), static_cast<uint8_t*>(*block));
}

}  // namespace

WebcamInstance* CreateInstance(void* /*module*/, void* window, char error[WEBCAM_ERROR_SIZE]) {
    try {
        return new WebcamInstance(GetThisModuleFolder() + "virtual-camera.json", static_cast<HWND>(window));
    } catch (const std::exception& failure) {
        // There is no instance yet that could hold the error, so its text goes into the caller's
        // buffer.
        CopyToFixedText({error, WEBCAM_ERROR_SIZE}, failure.what());
        return nullptr;
    }
}

int32_t FreeWebcamInstance(WebcamInstance* instance) {
    delete instance;
    return true;
}

int32_t LoadTwainBaseforServer(WebcamInstance* instance, const void* request, uint32_t size, uint32_t* /*loadState*/) {
    return Run(instance, [&](auto& cameras) { cameras.LoadRequest({static_cast<const uint8_t*>(request), size}); });
}

int32_t SaveTwainBaseforClient(WebcamInstance* instance, ModuleAllocator allocate, void** reply) {
    return Run(instance, [&](auto& cameras) {
        // Comes before the reply is built, so a held camera leaves the caller without any answer.
        cameras.HoldIfStillTaken();
        HandOut(PackRecord(cameras.MakeReply()), allocate, reply);
    });
}

int32_t GetFrame(WebcamInstance* instance, uint32_t notice, ModuleAllocator allocate, void** dib) {
    return Run(instance, [&](auto& cameras) {
        // Any notice other than WEBCAM_STILL_READY fetches a video frame.
        const GlobalBlock picture = notice == WEBCAM_STILL_READY ? cameras.TakeStill() : cameras.TakeFrame();
        // An empty picture is still a success: dib stays untouched, for instance when the frame
        // went through the section.
        if (picture) HandOut(picture, allocate, dib);
    });
}

int32_t SetFileMappingName(WebcamInstance* instance, const char* name) {
    // Affects the next PlayVideo; a writer that already exists keeps its own copy of the name.
    return Run(instance, [name](auto& cameras) { cameras.SetLinkName(name); });
}

// For operations without arguments; their wishes come from the request loaded before.
#define MEMBER_ENTRY(entry, operation)                    \
    int32_t entry(WebcamInstance* instance) {             \
        return Run(instance, &VirtualCameras::operation); \
    }

MEMBER_ENTRY(OpenSourceManager, OpenSourceManager)
MEMBER_ENTRY(CloseSourceManager, CloseSourceManager)
MEMBER_ENTRY(OpenSource, OpenSource)
MEMBER_ENTRY(CloseSource, CloseSource)
MEMBER_ENTRY(EnableSource, EnableSource)
MEMBER_ENTRY(DisplayPropertyPage, DisplayPropertyPage)
MEMBER_ENTRY(SelectMediaTypeByIndex, SelectMediaType)
MEMBER_ENTRY(SelectResolutionForCamByIndex, SelectResolution)
MEMBER_ENTRY(SelectFrameRateByIndex, SelectFrameRate)
MEMBER_ENTRY(SetVideoRotateMode, SetRotateMode)
MEMBER_ENTRY(SetWebcamVideoPropertySetting, SetVideoProperty)
MEMBER_ENTRY(SetWebcamCameraControlPropertySetting, SetCameraControl)
MEMBER_ENTRY(PlayVideo, PlayVideo)
MEMBER_ENTRY(StopVideo, StopVideo)
MEMBER_ENTRY(PauseVideo, PauseVideo)
MEMBER_ENTRY(ResumeVideo, ResumeVideo)
