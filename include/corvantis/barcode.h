/* The entries of the barcode module, HalvorineBarcodeReaderx64.dll. Any thread may call.
 *
 * There are two generations. The library uses Search or ReadBarcode if the module has one of them, as ours does, and
 * otherwise the KQZ_ entries.
 */
#pragma once

#include <corvantis/module.h>

/* The symbologies that our module reads. They are the bits of a format mask, in which 0 stands for all. */
enum BarcodeFormat {
    BARCODE_CODABAR = 0x2,
    BARCODE_CODE_39 = 0x4,
    BARCODE_CODE_93 = 0x8,
    BARCODE_CODE_128 = 0x10,
    BARCODE_EAN_8 = 0x40,
    BARCODE_EAN_13 = 0x80,
    BARCODE_ITF = 0x100,
    BARCODE_QR_CODE = 0x800,
    BARCODE_DATABAR = 0x1000,
    BARCODE_DATABAR_EXPANDED = 0x2000,
    BARCODE_UPC_A = 0x4000,
    BARCODE_UPC_E = 0x8000
};

/* Where a page came from. The entries always get it as a packed DIB, which stays the caller's. */
enum { BARCODE_SOURCE_FILE = 0, BARCODE_SOURCE_DIB = 1 };

/* Reads up to `maxCount` barcodes inside a region, which counts pixels from the top left. A negative right or bottom
 * is the page's edge. Answers null when there is none, and otherwise a global-memory block for the caller to free:
 * an error text when *answerSize is 0, and else, little-endian and without padding,
 *
 *     u32 count, and for each barcode:  u32 format, u32 length, the content, u32 point count, f32 x and y of each point
 *
 * Our module lists barcodes from the top down, each with four corners in the page's pixels, clockwise from the top left
 * (a QR code's own top left). QR text is turned into UTF-8. Equal linear barcodes on one page count as one. */
CORVANTIS_MODULE_API void* Search(const void* dib, uint32_t size, uint16_t source, int32_t left, int32_t top,
                                  int32_t right, int32_t bottom, uint32_t formats, uint32_t* answerSize,
                                  uint32_t maxCount);
/* Another name for Search. */
CORVANTIS_MODULE_API void* ReadBarcode(const void* dib, uint32_t size, uint16_t source, int32_t left, int32_t top,
                                       int32_t right, int32_t bottom, uint32_t formats, uint32_t* answerSize,
                                       uint32_t maxCount);

/* ---- The other generation, of which we ship no module. Entries answer 0 or a status of the module's own. ---- */

typedef struct KQZ_Instance KQZ_Instance;

typedef struct KQZ_TextResult {
    int32_t format;       /* one bit, in this generation's own numbering */
    const char* text;     /* null when the content is no text */
    const uint8_t* bytes; /* the content as it is */
    int32_t byteCount;
    int32_t corners[8]; /* x1, y1 to x4, y4 */
} KQZ_TextResult;

typedef struct KQZ_TextResults {
    int32_t count;
    const KQZ_TextResult* results;
} KQZ_TextResults;

CORVANTIS_MODULE_API KQZ_Instance* KQZ_CreateInstance(void);
CORVANTIS_MODULE_API void KQZ_DestroyInstance(KQZ_Instance* instance);
CORVANTIS_MODULE_API int32_t KQZ_DecodeDIB(KQZ_Instance* instance, const void* dib, const char* templateName);
CORVANTIS_MODULE_API int32_t KQZ_DecodeFile(KQZ_Instance* instance, const char* path, const char* templateName);
/* What the last decode found. The results are to be freed before the instance is destroyed. */
CORVANTIS_MODULE_API int32_t KQZ_GetAllTextResults(KQZ_Instance* instance, KQZ_TextResults** results);
CORVANTIS_MODULE_API void KQZ_FreeTextResults(KQZ_TextResults** results);
CORVANTIS_MODULE_API const char* KQZ_GetErrorString(int32_t status);
