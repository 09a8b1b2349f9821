// What a host program and CorvantisCtrlx64.dll know of each other: the library's twelve exports, and the functions
// that the host hands in with every message. Texts are UTF-8 and zero-terminated.
//
// The host calls DoAction(HostActionStart) first and alone. After that any export may be called from any thread. It
// ends with the actions CollectMemory, Stop and Destroy, in that order.
#pragma once

#include <assert.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum HostAction {
    HostActionStart = 0,  // path: the file worker's executable; text: the last argument of every worker
    HostActionStop = 2,   // nothing is sent from here on
    HostActionDestroy = 3,
    HostActionStartInWorkMode3 = 4,
    HostActionNothing = 5,
    HostActionFlushLog = 6,
    HostActionCollectMemory = 7,
};

// Sends an answer or an event, copying what it needs. `text`, `data` and `headersJson` may each be null. It may be
// called from any thread at any time and never calls the library. 1 when sent, 0 when the peer is gone.
//
// It should not wait for the peer, with two exceptions: the answer to a REST request ("/api/", "/KVTAPI/") with
// `data`, and a WebSocket message with `data` or with a text of at least HostHeldTextBytes, should count as sent only
// when all of it is written, and the call return then or once it is dropped. A job under "/KVTAPI/" drops a page once
// it is sent, and a rendering or a WebSocket answer keeps its room in the library's image memory until the call
// returns; `data`, and such a WebSocket message's `text`, stay valid until then. The library holds no lock during that
// call.
typedef int (*HostSendFunction)(uint32_t connectionId, uint64_t hostContext, const char* text, const void* data,
                                uint32_t dataSize, const char* headersJson);

// A WebSocket message's text from which its sender waits as for data: a file in Base64, or the list of many images.
enum { HostHeldTextBytes = 1 << 20 };

// The value of GetImage's `type` that asks for the image at its full size.
enum { HostImageOriginal = 8 };

typedef struct HostImageRecord {
    void* data;  // out: a global-memory block that the caller frees
    uint32_t size;
    int32_t error;
    uint32_t conversion;
} HostImageRecord;
static_assert(sizeof(HostImageRecord) == 24, "shared with the host");

// Fetches a URL of the library's own image route. On entry the record's data and size are the requesting origin's
// text, and *value is HostImageOriginal. Above 0 on success: the record then holds the image, and *value its size.
typedef int (*HostFetchFunction)(const char* scheme, const char* module, const char* url, HostImageRecord* record,
                                 uint32_t* value);

// A file that is ready for uploading, enciphered with Blowfish and padded to whole blocks.
typedef struct HostUploadRecord {
    char key[260];
    char path[260];
    uint32_t size;  // before padding
} HostUploadRecord;
static_assert(sizeof(HostUploadRecord) == 524, "shared with the host");

#define HOST_UPLOAD_MAP_ROUTE "/SetEncryptedImageMap?GUID="

// Publishes an upload file under the id that follows HOST_UPLOAD_MAP_ROUTE in `route`. The two texts are the page's.
typedef int (*HostUploadMapFunction)(const char* text1, const char* text2, const char* route,
                                     const HostUploadRecord* record, uint32_t recordSize);

// Gives a command to the host (null alias) or to one of its modules. `further` is the argument's length, or for
// "addFileToWhiteList" the address of the page's domain.
typedef int (*HostModuleCallFunction)(const char* alias, const char* module, const char* command, const char* argument,
                                      uintptr_t further);

typedef int (*HostAnswerCallback)(const char* text, uint32_t length, void* context);

// The same for commands that have an answer, which the callback receives before the call returns.
typedef int (*HostModuleCallExFunction)(const char* alias, const char* module, const char* command,
                                        const char* argument, uint32_t argumentLength, HostAnswerCallback callback,
                                        void* context);

// The argument of the command "readBarcode" of the module "kaz".
#pragma pack(push, 1)
typedef struct HostModuleRequest {
    const char* request;
    uint32_t browserType;
    const char* origin;
    void* sendBack;
    uint64_t reserved;
    HostFetchFunction fetch;
    HostUploadMapFunction uploadMap;
    HostModuleCallFunction moduleCall;
    HostModuleCallExFunction moduleCallEx;
} HostModuleRequest;
#pragma pack(pop)
static_assert(sizeof(HostModuleRequest) == 68, "shared with the host");

// One message. Over WebSocket, `text` is a JSON command and `data` its binary payload, if any. Over HTTP, `text` is
// the URL or the JSON array that describes a REST request, and `httpContent` the body or the array of its parts.
// Connection id and browser type are not 0. `socket` is the connection's SOCKET, which stays open until
// CloseWebSocket has been called for it. 0 when the message was not taken.
int32_t DistributeCommand(uint32_t connectionId, uint64_t hostContext, int32_t isWebSocket, const char* text,
                          const char* httpContent, const uint8_t* data, uint32_t dataLength, uint32_t browserType,
                          HostSendFunction send, uint32_t socket, const char* origin, HostFetchFunction fetch,
                          HostUploadMapFunction uploadMap, HostModuleCallFunction moduleCall);
int32_t DistributeCommandEx(uint32_t connectionId, uint64_t hostContext, int32_t isWebSocket, const char* text,
                            const char* httpContent, const uint8_t* data, uint32_t dataLength, uint32_t browserType,
                            HostSendFunction send, uint32_t socket, const char* origin, HostFetchFunction fetch,
                            HostUploadMapFunction uploadMap, HostModuleCallFunction moduleCall,
                            HostModuleCallExFunction moduleCallEx);
void CloseWebSocket(uint32_t socket);

// Runs a HostAction. `path` and `text` may be null; `number` is not used.
uint8_t DoAction(int32_t action, const char* path, const char* text, uint32_t number);

// These two give the length of their text with its terminator, and copy it unless the buffer is null.
uint32_t GetAlias(char* buffer);
uint32_t GetVersionDesc(char* buffer);

uint32_t GetPorts(uint8_t secure, uint32_t* port);

// 1 while the library is busy or was within the last 30 seconds, else 100.
uint32_t GetWaitTimeout(void);

// Fetches the image that an "/img?" URL names. 1 on success.
int32_t GetImage(const char* url, HostImageRecord* record, uint32_t* type);

// Adds an encoded image to an existing client. Its image id, a negative error code, or 0 for an unknown client.
int32_t SetImage(const char* clientId, const uint8_t* data, uint32_t size);

int32_t Reserved(const char* url, const char* text, uint64_t value);

// Turns the calling process into a worker, and returns its exit code when it ends.
int32_t StartWorkerInNewProcess(int32_t argumentCount, char** arguments);

#ifdef __cplusplus
}
#endif
