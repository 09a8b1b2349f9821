/* The entries of the webcam module, VelmaricWebcamx64_19.4.0.0410.dll.
 *
 * The file worker makes one instance and calls it on the thread of its window only. It serves each request so:
 *
 *     LoadTwainBaseforServer, PauseVideo, the entry named like the request's member, ResumeVideo,
 *     SaveTwainBaseforClient
 *
 * Entries answer non-zero on success. Arguments come in the request and results, errors included, go into the reply;
 * src/addons/webcam_records.h lists the fields of both. The copy header in front of them is the worker's business.
 * A worker may be replaced at any time, so a module opens the wanted camera by itself when a request needs one.
 */
#pragma once

#include <corvantis/module.h>

typedef struct WebcamInstance WebcamInstance;

/* The message by which a module reports to the worker's window, sent or posted. wParam is one of the notices below.
 * Any program can post it, so it carries no pointer: the worker fetches the pictures with GetFrame. */
enum { WEBCAM_MESSAGE = 1434 };

enum {
    /* After EnableSource has succeeded: READY and TRANSFERRED for each still, then END or else ERROR. */
    WEBCAM_STILL_READY = 18,
    WEBCAM_STILL_TRANSFERRED = 1,
    WEBCAM_CAPTURE_END = 4,
    WEBCAM_CAPTURE_ERROR = 6,
    /* After PlayVideo. When an entry stops the video, STOPPED is sent before that entry returns, with an lParam of
     * WEBCAM_STOPPED_BY_ENTRY. A video that ends by itself, because the camera went or failed, is STOPPED with
     * WEBCAM_STOPPED_BY_FAILURE, and the module's error, as SaveTwainBaseforClient gives it then, says why. */
    WEBCAM_FRAME_READY = 30,
    WEBCAM_VIDEO_STOPPED = 36
};

enum { WEBCAM_STOPPED_BY_ENTRY = 0, WEBCAM_STOPPED_BY_FAILURE = 1 };

/* The start of the section through which frames reach the service. Its name is "Global\", the name given to
 * SetFileMappingName and "_webcam", or the same without "Global\". The service creates it when it first hears of a
 * frame that came without pixels, and gives it up when the video stops, as the module must. */
typedef struct WebcamSectionHeader {
    char mutexName[256]; /* held by whoever reads or writes what follows */
    uint32_t encoded;    /* 0: the frame is a packed DIB; otherwise a JPEG file */
    uint32_t reserved;
    uint64_t frameSize; /* 0: there is none. The frame follows this field. */
} WebcamSectionHeader;

enum { WEBCAM_MAX_FRAME_SIZE = 100 * 1024 * 1024, WEBCAM_ERROR_SIZE = 260 };

/* The rotate mode of a request. */
enum {
    WEBCAM_ROTATE_NONE = 0,
    WEBCAM_ROTATE_RIGHT = 1,
    WEBCAM_ROTATE_HALF = 2,
    WEBCAM_ROTATE_LEFT = 3,
    WEBCAM_FLIP = 4,
    WEBCAM_MIRROR = 5
};

/* `module` is the module's own handle. Answers null on failure, with the reason in `error`. */
CORVANTIS_MODULE_API WebcamInstance* CreateInstance(void* module, void* window, char error[WEBCAM_ERROR_SIZE]);
CORVANTIS_MODULE_API int32_t FreeWebcamInstance(WebcamInstance* instance);

/* Also clears the error. `loadState` is the module's to use, and is the same variable in every call. */
CORVANTIS_MODULE_API int32_t LoadTwainBaseforServer(WebcamInstance* instance, const void* request, uint32_t size,
                                                    uint32_t* loadState);
CORVANTIS_MODULE_API int32_t SaveTwainBaseforClient(WebcamInstance* instance, ModuleAllocator allocate, void** reply);

/* The picture that `notice`, one of the two READY notices, announced, as a packed DIB. A frame that went into the
 * section, or is held back so that the service creates one, leaves *dib null and is a success. */
CORVANTIS_MODULE_API int32_t GetFrame(WebcamInstance* instance, uint32_t notice, ModuleAllocator allocate, void** dib);
/* A module without this entry hands every frame out through GetFrame. */
CORVANTIS_MODULE_API int32_t SetFileMappingName(WebcamInstance* instance, const char* name);

/* These two make and forget the list of cameras. A camera that is open stays so. */
CORVANTIS_MODULE_API int32_t OpenSourceManager(WebcamInstance* instance);
CORVANTIS_MODULE_API int32_t CloseSourceManager(WebcamInstance* instance);
/* A video that is playing goes on with the new camera, and stops when the camera is closed. */
CORVANTIS_MODULE_API int32_t OpenSource(WebcamInstance* instance);
CORVANTIS_MODULE_API int32_t CloseSource(WebcamInstance* instance);
/* Starts taking a still. */
CORVANTIS_MODULE_API int32_t EnableSource(WebcamInstance* instance);
CORVANTIS_MODULE_API int32_t DisplayPropertyPage(WebcamInstance* instance);

CORVANTIS_MODULE_API int32_t SelectMediaTypeByIndex(WebcamInstance* instance);
CORVANTIS_MODULE_API int32_t SelectResolutionForCamByIndex(WebcamInstance* instance);
CORVANTIS_MODULE_API int32_t SelectFrameRateByIndex(WebcamInstance* instance);
CORVANTIS_MODULE_API int32_t SetVideoRotateMode(WebcamInstance* instance);
/* 0 brightness, 1 contrast, 2 hue, 3 saturation, 4 sharpness, 5 gamma, 6 colour, 7 white balance, 8 backlight
 * compensation, 9 gain. */
CORVANTIS_MODULE_API int32_t SetWebcamVideoPropertySetting(WebcamInstance* instance);
/* 0 pan, 1 tilt, 2 roll, 3 zoom, 4 exposure, 5 iris, 6 focus. */
CORVANTIS_MODULE_API int32_t SetWebcamCameraControlPropertySetting(WebcamInstance* instance);

CORVANTIS_MODULE_API int32_t PlayVideo(WebcamInstance* instance);
CORVANTIS_MODULE_API int32_t StopVideo(WebcamInstance* instance);
/* No frame is announced between these two. They leave the error as it is. */
CORVANTIS_MODULE_API int32_t PauseVideo(WebcamInstance* instance);
CORVANTIS_MODULE_API int32_t ResumeVideo(WebcamInstance* instance);
