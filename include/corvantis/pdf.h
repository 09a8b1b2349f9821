/* The PDF entries of the codec module, QVCodecx64.dll.
 *
 * PDFCore_Init makes a handle. Either PDFCore_LoadDocument then opens a PDF in it for reading, or
 * PDFCore_CreateDocument starts an empty one to which pages are added; PDFCore_Destroy ends it. A handle belongs to one
 * thread at a time, and callbacks run on that thread during the call. Entries answer a PDFCoreResult.
 *
 * Texts, paths and passwords are UTF-8. Pages count from 0. Lengths are points (1/72 inch) from the lower-left corner
 * of the unrotated page. A "source" is the bytes of a PDF, or its zero-terminated path when the size is 0.
 *
 * Settings (PDFCore_CreateDocument) are a JSON object; every key is optional and other text counts as "{}":
 *   "title", "author", "subject", "keyWords", "creator", "producer"     document information
 *   "creationDate", "modifiedDate"   "D:YYYYMMDDHHmmSS" with an optional zone; the present time when empty
 *   "version"        15 or "1.5" (the default) for PDF 1.5; raised when the content needs a later one
 *   "compression"    a PDFCoreCompression
 *   "quality"        of JPEG pages, 1 to 100; 80 otherwise
 *   "pdfaVersion"    "pdf/a-1b" or "pdf/a-2b" in any letter case. Pages taken from other PDFs are not converted.
 *                    PDF/A forbids encryption: asking for both is PDFCORE_INVALID_ARGUMENT.
 *   "encryptOptions" {"enabled", "userPassword", "ownerPassword", "userPermissionFlags"}: AES-256, with the flags of
 * the PDF standard as a signed or unsigned 32-bit number "password"       when not empty and "encryptOptions" is not
 * enabled: both passwords, with every permission
 */
#pragma once

#include <corvantis/module.h>

typedef struct PDFCoreDocument PDFCoreDocument;

enum PDFCoreResult {
    PDFCORE_OK = 0,
    PDFCORE_INVALID_ARGUMENT = 1,
    PDFCORE_OUT_OF_MEMORY = 2,
    PDFCORE_CALLBACK_FAILED = 3,
    PDFCORE_NULL_ARGUMENT = 4,
    PDFCORE_WRONG_STATE = 5, /* the handle holds no document of the kind that the entry needs */
    PDFCORE_FILE_ERROR = 6,  /* PDFCore_GetLastError has the system's reason */
    PDFCORE_DAMAGED = 400,
    PDFCORE_PARTLY_READ = 401, /* for other modules: the page count was delivered all the same */
    PDFCORE_WRONG_PASSWORD = 404,
    PDFCORE_NO_SUCH_PAGE = 405,
    PDFCORE_TOO_LARGE = 406,
    PDFCORE_NEEDS_BYTES = 411,     /* for other modules: this source cannot be converted by its path */
    PDFCORE_NEEDS_RENDERING = 416, /* PDFCORE_CONVERT_IMAGES_ONLY met a page that is not one plain image */
    PDFCORE_XFA_FORM = 417,        /* the pages exist only as an XFA form */
    PDFCORE_RENDERING_OFF = 501,   /* for other modules: as PDFCORE_NEEDS_RENDERING */
    PDFCORE_RENDERER_MISSING = 502,
    PDFCORE_RENDERING_FAILED = 503,
    PDFCORE_RENDERING_TIMED_OUT = 504,
    PDFCORE_UNEXPLAINED = 701 /* for other modules: a failure that is reported without a text */
};

enum PDFCoreConvertMode {
    PDFCORE_CONVERT_DEFAULT = 0, /* as PDFCORE_CONVERT_AUTO */
    PDFCORE_CONVERT_RENDER_ALL = 1,
    PDFCORE_CONVERT_IMAGES_ONLY = 2, /* never renders */
    PDFCORE_CONVERT_AUTO = 3,        /* a scan that fills its page is extracted as it is; other pages are rendered */
    PDFCORE_CONVERT_RENDER_WITH_ANNOTATIONS = 4
};

enum PDFCoreContentType {
    PDFCORE_CONTENT_TEXT = 1,    /* some page shows text */
    PDFCORE_CONTENT_IMAGES = 2,  /* PDFCORE_CONVERT_IMAGES_ONLY can read every page */
    PDFCORE_CONTENT_GRAPHICS = 3 /* no text, but some page must be rendered */
};

/* A code that does not suit an image's depth counts as PDFCORE_COMPRESSION_AUTO, and so does any other code. */
enum PDFCoreCompression {
    PDFCORE_COMPRESSION_AUTO = 0,     /* G4 for 1 bit, Flate for palettes, JPEG for grey and colour */
    PDFCORE_COMPRESSION_LOSSLESS = 3, /* Flate */
    PDFCORE_COMPRESSION_JPEG = 5      /* 8 bits and more */
};

/* The encoding of a page image. This module delivers only DIBs: upright, with their resolution, one for each page. */
enum PDFCoreImageType {
    PDFCORE_IMAGE_NONE = -1,
    PDFCORE_IMAGE_DIB = 0,
    PDFCORE_IMAGE_JPEG = 1,
    PDFCORE_IMAGE_BMP = 2,
    PDFCORE_IMAGE_TIFF = 3,
    PDFCORE_IMAGE_PNG = 4
};

enum PDFCoreImageKind {
    PDFCORE_KIND_RENDERED = 1,
    PDFCORE_KIND_PART_OF_PAGE = 2, /* extracted, without the margins around it */
    PDFCORE_KIND_WHOLE_PAGE = 4    /* extracted */
};

/* Answers of the page image callback; any other value ends the reading with PDFCORE_CALLBACK_FAILED. */
enum PDFCorePageAnswer { PDFCORE_PAGE_CONTINUE = 0, PDFCORE_PAGE_STOP = 2, PDFCORE_PAGE_UNUSABLE = 3 };

typedef struct PDFCorePageInfo {
    int32_t rotation;  /* clockwise degrees by which the image has yet to be turned */
    int32_t imageKind; /* PDFCoreImageKind */
    int32_t pageIndex;
    int32_t imageIndex; /* within the page */
    double pageWidth;
    double pageHeight;
    int32_t pageCount;
} PDFCorePageInfo;

#ifdef __cplusplus
static_assert(sizeof(PDFCorePageInfo) == 40);
#endif

/* What a callback is given stays the module's and is valid during the call. */
typedef int32_t (*PDFCoreInfoCallback)(void* context, const char* json); /* 0 on success */
typedef int32_t (*PDFCorePageCallback)(void* context, const void* data, uint32_t size, int32_t imageType,
                                       const PDFCorePageInfo* info);
typedef int32_t (*PDFCoreChunkSink)(void* context, const void* data, uint64_t size); /* non-zero on success */

/* ---- The handle ---- */

CORVANTIS_MODULE_API PDFCoreDocument* PDFCore_Init(int32_t* result, ModuleLogCallback log, void* logContext,
                                                   uint32_t* lastError);
CORVANTIS_MODULE_API void PDFCore_Destroy(PDFCoreDocument* document);
/* The system error behind the last failure, or 0. */
CORVANTIS_MODULE_API int32_t PDFCore_GetLastError(PDFCoreDocument* document, uint32_t* lastError);

/* ---- Reading ---- */

/* Bytes are not copied: they must outlive the handle. */
CORVANTIS_MODULE_API int32_t PDFCore_LoadDocument(PDFCoreDocument* document, const void* source, uint32_t size,
                                                  const char* password);
/* Delivers one page, or all when `page` is negative. The render options are a JSON object with "resolution" (200),
 * "maxWidth" and "maxHeight" (pixels; 0 for no limit), "renderGrayscale" and "renderAnnotations" (false). "timeLimitMs"
 * shortens the minute that a page may take. Form fields are always drawn. The last two arguments are reserved: pass 0
 * and 1. */
CORVANTIS_MODULE_API int32_t PDFCore_ReadPageImage(PDFCoreDocument* document, int32_t page, int32_t convertMode,
                                                   const char* renderOptions, void* context, PDFCorePageCallback onPage,
                                                   int32_t reserved0, int32_t reserved1);
/* Delivers a JSON object with the texts "version" ("1.5"), "title", "author", "subject", "keyWords", "creator",
 * "producer", "creationDate" and "modifiedDate". */
CORVANTIS_MODULE_API int32_t PDFCore_GetPdfInfo(PDFCoreDocument* document, void* context, PDFCoreInfoCallback onInfo);
CORVANTIS_MODULE_API int32_t PDFCore_GetContentType(PDFCoreDocument* document, uint32_t* type);

/* ---- Facts of a loaded or a created document ---- */

CORVANTIS_MODULE_API int32_t PDFCore_GetPageCount(PDFCoreDocument* document, uint32_t* count);
/* 0, 90, 180 or 270, clockwise. */
CORVANTIS_MODULE_API int32_t PDFCore_GetPageRotation(PDFCoreDocument* document, int32_t page, int32_t* rotation);
/* Optional for a module. */
CORVANTIS_MODULE_API int32_t PDFCore_GetPageCropBox(PDFCoreDocument* document, int32_t page, float* left, float* bottom,
                                                    float* right, float* top);
CORVANTIS_MODULE_API int32_t PDFCore_GetPageAnnotCount(PDFCoreDocument* document, int32_t page, int32_t* count);

/* ---- Writing. Nothing that these entries are given is used after they return. A position of -1 is the end. ---- */

CORVANTIS_MODULE_API int32_t PDFCore_CreateDocument(PDFCoreDocument* document, const char* settings);
CORVANTIS_MODULE_API int32_t PDFCore_InsertBlankPage(PDFCoreDocument* document, int32_t position, double width,
                                                     double height, int32_t rotation);
/* A page as large as the image is at its resolution. */
CORVANTIS_MODULE_API int32_t PDFCore_InsertImagePageFromDIB(PDFCoreDocument* document, int32_t position,
                                                            const void* dib, uint64_t size);
CORVANTIS_MODULE_API int32_t PDFCore_DeletePage(PDFCoreDocument* document, int32_t page);
/* Takes the pages out and puts them, in the order given, at `position` among those that remain. */
CORVANTIS_MODULE_API int32_t PDFCore_MovePages(PDFCoreDocument* document, const int32_t* pages, uint32_t count,
                                               int32_t position);
/* The placement is {"imageWidth": w, "imageHeight": h, "position": [x, y]}. */
CORVANTIS_MODULE_API int32_t PDFCore_AddDIBToPage(PDFCoreDocument* document, const int32_t* pages, uint32_t count,
                                                  const char* placement, const void* dib, uint64_t size);
/* The words are an array of {"text", "rect": [x0, y0, x1, y1], "orientation", "renderMode"}. Each is stretched to fill
 * its box, turned clockwise by its orientation (a multiple of 90), and invisible when its render mode is 3. Words
 * without text or area are left out. */
CORVANTIS_MODULE_API int32_t PDFCore_AddTextToPage(PDFCoreDocument* document, const int32_t* pages, uint32_t count,
                                                   const char* words);
/* Optional for a module. Announces words, [{"text"} or null, ...], whose glyphs must be embedded. */
CORVANTIS_MODULE_API int32_t PDFCore_PrepareTextCustomFont(PDFCoreDocument* document, const char* words);
/* Inserts the listed pages of a source, or all when `count` is 0. A first source may be an earlier state of this same
 * document, so the password of the settings is tried on it as well. */
CORVANTIS_MODULE_API int32_t PDFCore_MergePdfPages(PDFCoreDocument* document, int32_t position, const void* source,
                                                   uint32_t size, const char* password, const uint32_t* pages,
                                                   uint32_t count, uint32_t firstSource);
/* Page positions[i] is replaced by the source's page sourcePages[i]. Pass 0 as `reserved`. */
CORVANTIS_MODULE_API int32_t PDFCore_ReplacePdfPages(PDFCoreDocument* document, const void* source, uint32_t size,
                                                     const char* password, const int32_t* sourcePages,
                                                     const int32_t* positions, uint32_t count, uint32_t reserved);
CORVANTIS_MODULE_API int32_t PDFCore_DeletePageAnnot(PDFCoreDocument* document, int32_t page, int32_t annotation);
/* `types` lists the subtypes that stay, separated by commas: "Widget,Link". */
CORVANTIS_MODULE_API int32_t PDFCore_DeletePageAnnotExceptTypes(PDFCoreDocument* document, int32_t page,
                                                                const char* types);

/* With a null buffer: writes the document and tells its size. With a buffer: hands those bytes out. */
CORVANTIS_MODULE_API int32_t PDFCore_GetDocument(PDFCoreDocument* document, void* buffer, uint64_t bufferSize,
                                                 uint64_t* size);
CORVANTIS_MODULE_API int32_t PDFCore_WriteDocument(PDFCoreDocument* document, void* context, PDFCoreChunkSink sink);
/* Creates or truncates the file, and flushes it to the disk. After a failure it may hold a part of the document. */
CORVANTIS_MODULE_API int32_t PDFCore_WriteToFile(PDFCoreDocument* document, const char* path);
