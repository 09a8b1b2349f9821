/* The request plug-in, "http_modules\request_handlerx64.dll" beside the library. It is optional. It gets the REST
 * requests whose path the library does not know, and those under "/api/process/" that it claims, once they have passed
 * the checks of the API key and the access token.
 *
 * It is loaded when first needed and stays loaded. Every entry may be missing. See module.h for the conventions.
 */
#pragma once

#include <assert.h>
#include <corvantis/module.h>

#pragma pack(push, 1)

/* Valid during http_module_process. No text but `reserved` is null. */
typedef struct HttpModuleRequest {
    const char* libraryFolder; /* ends with a backslash */
    const char* url;           /* path and query */
    const char* method;
    const char* body; /* the first part's content, which a zero byte follows */
    uint32_t bodySize;
    uint32_t isBinary;      /* 1 when a part of the body came as bytes or in a file */
    const char* fieldsJson; /* the small named values of the query and the form */
    const char* documentPassword;
    const void* reserved;
} HttpModuleRequest;
static_assert(sizeof(HttpModuleRequest) == 64, "shared with the plug-in");

typedef struct HttpModuleReply {
    /* The response's headers and its "http-status-code". Null stands for JSON that is not cached, with `status`. */
    const char* headersJson;
    /* Zero-terminated unless it is binary. Null stands for the API's error body with `status`, `code` and `message`. */
    const void* data;
    uint32_t size;
    uint32_t isBinary;
    uint32_t status;
    int32_t code;
    const char* message; /* null: the code's text */
} HttpModuleReply;
static_assert(sizeof(HttpModuleReply) == 40, "shared with the plug-in");

typedef struct NewDocumentOptions {
    const char* password; /* may be null */
} NewDocumentOptions;

typedef struct DocumentRef {
    const char* uid;
    const char* password; /* may be null */
} DocumentRef;

typedef struct ContentOptions {
    const char* contentType; /* a MIME type; null for the service's default */
    uint32_t quality;
    double scaleFactor;
    const char* settingsJson; /* the PDF settings of the REST API; may be null */
} ContentOptions;
static_assert(sizeof(ContentOptions) == 28, "shared with the plug-in");

typedef struct SDocRawContent {
    const void* reserved;
    const void* data;
    uint32_t size;
    const char* password; /* of a PDF whose pages are added; otherwise null */
} SDocRawContent;
static_assert(sizeof(SDocRawContent) == 28, "shared with the plug-in");

/* Rows from the top. From the library a pixel is blue, green and red; to it, red, green, blue and alpha. */
typedef struct SDocImageRGBData {
    SDocRawContent content;
    int32_t width;
    int32_t height;
    int32_t bytesPerRow;
    uint16_t imageBitDepth; /* of the image that the pixels come from, or are to become */
    uint16_t dataBitDepth;
    uint32_t xDpi;
    uint32_t yDpi;
} SDocImageRGBData;
static_assert(sizeof(SDocImageRGBData) == 52, "shared with the plug-in");

#pragma pack(pop)

/* A service that succeeds calls its `done` once. What it hands over is valid during that call. */
typedef void (*DocumentDone)(const DocumentRef* document, void* user);
typedef void (*PageListDone)(const char* const* pageUids, uint32_t count, void* user);
typedef void (*ContentDone)(const SDocRawContent* content, void* user);
typedef void (*PixelsDone)(const SDocImageRGBData* pixels, void* user);

enum { HTTP_MODULE_NOT_SENT = -1, HTTP_MODULE_STOPPING = -2, HTTP_MODULE_NO_HOST = -3 };

/* The library's services. `context` is that of http_module_process, and is good until that returns. They answer 0 or an
 * error code of the library: -2113 when an argument is missing or refused. */
typedef struct HttpModuleCallbacks {
    /* -2136 when the request's token may not create documents. */
    int32_t (*createDocument)(const NewDocumentOptions* options, void* context, DocumentDone done, void* user);
    int32_t (*listDocumentPages)(const DocumentRef* document, void* context, PageListDone done, void* user);
    int32_t (*deleteDocument)(const DocumentRef* document, void* context);
    /* The page as it is stored. `page` is its place from 0, or its uid. */
    int32_t (*getDocumentPage)(const DocumentRef* document, const char* page, void* context, ContentDone done,
                               void* user);
    /* The pages of an image file or a PDF. A position beyond the last page means the end. */
    int32_t (*addDocumentPages)(const DocumentRef* document, const SDocRawContent* file, uint32_t position,
                                void* context);
    /* A page of a scan job, by the URL of its page info. */
    int32_t (*getServicePageImage)(const char* url, void* context, PixelsDone done, void* user);
    /* A PDF by default. `pages` is as in the REST API, or null. For the type "image/rgb", `done` gets the `content` of
     * an SDocImageRGBData. */
    int32_t (*getDocumentContent)(const DocumentRef* document, const char* pages, const ContentOptions* options,
                                  void* context, ContentDone done, void* user);
    /* Answers the request, which can be done once. 0, or one of the HTTP_MODULE_ values. */
    int32_t (*sendResponse)(const HttpModuleReply* reply, void* context);
    void (*logDebug)(const char* format, ...);
    /* A JPEG by default. The rows have no padding. A depth of 0 stands for 24, a resolution of 0 for 96. */
    int32_t (*encodeRgbImage)(const SDocImageRGBData* pixels, const ContentOptions* options, void* context,
                              ContentDone done, void* user);
    int32_t (*encodeBase64)(const SDocRawContent* content, void* context, ContentDone done, void* user);
} HttpModuleCallbacks;

/* Not 0 when the plug-in takes this URL under "/api/process/" in the library's place. */
CORVANTIS_MODULE_API int32_t http_module_supported(const char* url);

/* Called on several threads at once. A request that is unanswered when it returns is answered 499. */
CORVANTIS_MODULE_API void http_module_process(const HttpModuleRequest* request, const HttpModuleCallbacks* services,
                                              void* context);

/* The service stops: the running calls of http_module_process are to return. It comes again after the next entry. */
CORVANTIS_MODULE_API void http_module_cancelAll(void);

/* The library ends. It waits for the running calls of http_module_process afterwards. */
CORVANTIS_MODULE_API void http_module_destroy(void);
