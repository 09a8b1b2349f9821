/* The entries of the three text-recognition modules. Any thread may call. Ours read BMP, JPEG, PNG, JPEG 2000 and TIFF
 * files, and keep their engines between calls. A language is the name of a ".traineddata" file without that ending.
 * Rectangles count pixels from the top left of the page.
 *
 * A page in JSON, which is also how the library keeps the OCR result of an image:
 *
 *   {"dimensions": {"width", "height"}, "orientation": {"value", "confidence"},
 *    "blocks": [{"geometry", "lines": [{"geometry", "words": [{"geometry", "value", "confidence"}]}]}]}
 *
 * A geometry is {"left", "top", "right", "bottom"}. The orientation is the angle by which the text is turned clockwise:
 * 0, 90, 180 or 270. A word's confidence runs from 0 to 100; that of an orientation has no upper end, and is a guess
 * below 2.
 */
#pragma once

#include <corvantis/module.h>

/* The document that a recognition makes. Any other value counts as text. PDFs need QVCodecx64.dll beside the module. */
enum OcrDocumentFormat {
    OCR_DOCUMENT_TEXT = 0, /* UTF-8; a line feed ends each line, and a form feed stands between pages */
    OCR_DOCUMENT_TEXT_PDF = 1,
    OCR_DOCUMENT_SEARCHABLE_PDF = 2 /* the images, over invisible text */
};

/* What a page is taken to hold. Any other value counts as the first. */
enum OcrLayout {
    OCR_LAYOUT_AUTOMATIC = 3,
    OCR_LAYOUT_COLUMN = 4,
    OCR_LAYOUT_BLOCK = 6,
    OCR_LAYOUT_LINE = 7,
    OCR_LAYOUT_WORD = 8,
    OCR_LAYOUT_SCATTERED_TEXT = 11
};

/* ---- The OCR module, VelmaricOCRx64.dll ---- */

/* Recognises upright pages. Answers the document, or null on failure; a blank page is no failure. The document and
 * *tree are global-memory blocks for the caller to free. The tree is little-endian u32 values without padding:
 *
 *     tree      count, a page set for each file        page   count, lines
 *     page set  count, pages                           line   left, top, right, bottom, count, words
 *     word      length, text, length, font name, left, top, right, bottom, font size in points
 *
 * Our module names no fonts, and has no use for `access`, `optionText` and what follows that. */
CORVANTIS_MODULE_API void* OCRFile4(uint32_t fileCount, const char* const* paths, uint64_t* documentSize, void** tree,
                                    uint32_t* treeSize, const char* access, uint32_t format, const char* dataFolder,
                                    const char* language, uint32_t layout, const char* optionText, uint32_t optionA,
                                    uint32_t optionD, double scale, int32_t settings, int32_t reserved);
/* The same for one file in memory: `fileCount` is 1. */
CORVANTIS_MODULE_API void* OCRMemory4(uint32_t fileCount, const void* file, const uint64_t* fileSize,
                                      uint64_t* documentSize, void** tree, uint32_t* treeSize, const char* access,
                                      uint32_t format, const char* dataFolder, const char* language, uint32_t layout,
                                      const char* optionText, uint32_t optionA, uint32_t optionD, double scale,
                                      int32_t settings, int32_t reserved);

/* ---- The OCR Pro module, VelmaricOCRProx64_1.2.0.0806.dll, with its languages in OCRProResource beside it ---- */

/* Told {"FileIndex", "FileCount", "PageIndexInCurrentFile"} before each page; indices count from 0. Answers 1 to go
 * on. */
typedef int32_t (*OcrProProgressCallback)(const char* progress, void* context);

/* The request is {"inputFile": [paths], "settings": {"languages": "eng+deu", "outputFormat": an OcrDocumentFormat}},
 * with the settings optional. The answer lasts until the thread's next call:
 *
 *   {"request", "code": "0", "message": "success.", "resultFile": the document in Base64,
 *    "ocrResultDetail": [for each file, {"pages": [...]}]}
 *
 * or {"request", "code": "-2120", "message"}. The module writes no file. */
CORVANTIS_MODULE_API const char* Recognize(const char* request, OcrProProgressCallback progress, void* context);

/* ---- The predictor, predictor_11.0.0.1028.dll in the OCR folder ---- */

/* The caller's place for an answer, which the module only hands on to the `deliver` callback. */
typedef struct PredictorSink {
    void* receiver;
    uint64_t value;
} PredictorSink;

typedef struct PredictorSetup {
    const char* folder;        /* of the language and orientation data */
    const char* configuration; /* JSON; "language" is the one for requests that name none */
    void (*log)(const char* format, ...);
    void (*deliver)(const char* answer, PredictorSink* sink);
    void (*ready)(void); /* may be null */
} PredictorSetup;

/* Init comes before, and Destroy after, all other calls. */
CORVANTIS_MODULE_API void Init(const PredictorSetup* setup);
CORVANTIS_MODULE_API void Destroy(void);

/* These deliver one JSON object before they return. It has a "code" ("0", or "-2120" for a failure), a "message", and
 * the request's "imageID". */

/* Adds "engine", "version" and "languages". */
CORVANTIS_MODULE_API void GetOnnxEnv(PredictorSink* sink);
/* Adds the "orientation" of a packed DIB. A page with too little text is upright, with a confidence of 0. */
CORVANTIS_MODULE_API void DetectPageOrientation(const void* dib, uint32_t size, const char* request,
                                                PredictorSink* sink, int32_t reserved);
/* Adds the members of the page, whichever way up it is. The request may have {"options": {"language"}}. */
CORVANTIS_MODULE_API void OnnxPredict(const void* dib, uint32_t size, const char* request, PredictorSink* sink,
                                      int32_t reserved);
