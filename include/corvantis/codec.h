/* The image entries of the codec module, QVCodecx64.dll.
 *
 * Images cross the boundary as packed DIBs: a BITMAPINFOHEADER, the palette, and uncompressed rows of 1, 4, 8, 16, 24
 * or 32 bits per pixel. DIBs are opaque: the fourth byte of a 32-bit pixel is ignored, and what is transparent in a
 * decoded file is laid over white. No DIB is larger than 1 GiB.
 *
 * Entries answer QVIMG_OK or one of the codes below. `lastError`, where an entry has it, may be null; it receives the
 * system error behind a failure. Different threads may call at once, but not with the same reader or writer.
 */
#pragma once

#include <corvantis/module.h>

/* These are error codes of the library too, which passes them on to the page. */
enum {
    QVIMG_OK = 0,
    QVIMG_INVALID_ARGUMENT = -1034,
    QVIMG_INVALID_DIB = -1090,
    QVIMG_JPEG_FAILED = -1071,
    QVIMG_PNG_FAILED = -1100,
    QVIMG_IMAGE_TOO_LARGE = -1112, /* a decoded image, well formed, that would pass the size of a DIB */
    QVIMG_OPEN_FAILED = -2505,
    QVIMG_NOT_TIFF = -2508,
    QVIMG_PAGE_OUT_OF_RANGE = -2509,
    QVIMG_TIFF_WRITE_FAILED = -2510,
    QVIMG_TIFF_READ_FAILED = -2514,
    QVIMG_NOT_AN_IMAGE = -2520,
    QVIMG_DECODE_FAILED = -2521
};

/* TIFF compression. The three fax codings take 1-bit pages only; JPEG widens a page to grey or true colour. */
enum {
    QVIMG_TIFF_DEFAULT = 0, /* as QVIMG_TIFF_AUTO */
    QVIMG_TIFF_NONE = 1,
    QVIMG_TIFF_PACKBITS = 5,
    QVIMG_TIFF_HUFFMAN = 6,
    QVIMG_TIFF_GROUP3 = 7,
    QVIMG_TIFF_GROUP4 = 8,
    QVIMG_TIFF_LZW = 9,
    QVIMG_TIFF_JPEG = 17,
    QVIMG_TIFF_AUTO = 22 /* Group 4 for 1-bit pages, LZW for the others */
};

enum { QVIMG_MERGE_REPLACE = 2 };

/* The bytes that a callback is given are valid during the call only. A non-zero answer ends the entry with it. */
typedef int32_t (*QVIMG_PageCountCallback)(void* context, int32_t count);
typedef int32_t (*QVIMG_PageImageCallback)(void* context, const void* dib, uint64_t size, int32_t index);
typedef int32_t (*QVIMG_CancelQuery)(void);
typedef int32_t (*QVIMG_OutputCallback)(void* sink, const void* data, uint64_t size);

typedef struct QVIMG_TiffReader QVIMG_TiffReader;
typedef struct QVIMG_TiffWriter QVIMG_TiffWriter;

/* Decoding: BMP, JPEG, PNG, TIFF and JPEG 2000, told apart by content. The page count is announced first; then the
 * pages come one at a time, each after a cancel query, keeping a depth of 1, 4 or 8 bits and their resolution (96 dpi
 * when the file has none). `pageCount` and `cancel` may be null. `reserved` points to zero. */

CORVANTIS_MODULE_API int32_t QVIMG_LoadMultiImage(const char* path, void* context, QVIMG_PageCountCallback pageCount,
                                                  QVIMG_PageImageCallback pageImage, QVIMG_CancelQuery cancel,
                                                  const uint64_t* reserved, ModuleLogCallback log, uint32_t* lastError);
CORVANTIS_MODULE_API int32_t QVIMG_LoadMultiImageFromMem(const void* data, uint64_t size, void* context,
                                                         QVIMG_PageCountCallback pageCount,
                                                         QVIMG_PageImageCallback pageImage, QVIMG_CancelQuery cancel,
                                                         const uint64_t* reserved, ModuleLogCallback log,
                                                         uint32_t* lastError);

/* Makes a DIB of `bitDepth` bits from four-byte pixels. The last three arguments describe their layout, and the only
 * one known is that of a canvas: no padding (0), the top row first (1), red first (1). */
CORVANTIS_MODULE_API int32_t RGBAtoDIB(const void* pixels, uint64_t size, ModuleAllocator allocate, void** dib,
                                       uint64_t* dibSize, uint32_t width, uint32_t height, uint32_t bitDepth,
                                       uint32_t xDpi, uint32_t yDpi, uint32_t rowPadding, uint32_t topRowFirst,
                                       uint32_t redFirst);

/* Reads the header and the palette, which the caller vouches for. `isGrey` is non-zero for 8-bit grey. */
CORVANTIS_MODULE_API int32_t QVIMG_GetDIBMetaData(const void* dib, uint32_t* width, uint32_t* height,
                                                  uint32_t* bitDepth, uint8_t* hasPalette, uint8_t* isTopDown,
                                                  uint32_t* isGrey, void* logContext, ModuleLogCallback log,
                                                  uint32_t* lastError);

/* One bit is black and white; at 4 and 8 a grey image stays grey, and any other gets its own palette. `reserved` is 0.
 */
CORVANTIS_MODULE_API int32_t DIBChangeBitDepth(const void* dib, uint64_t size, ModuleAllocator allocate, void** newDib,
                                               uint64_t* newSize, uint32_t bitDepth, uint32_t reserved);

/* Encoding: `output` is called once, with the whole file. */

CORVANTIS_MODULE_API int32_t QVIMG_SaveDIBToBmp(const void* dib, uint64_t size, void* sink, QVIMG_OutputCallback output,
                                                ModuleLogCallback log, uint32_t* lastError);
/* `quality` is brought into 1..100. `baseline` is 1: no other kind of JPEG is written. */
CORVANTIS_MODULE_API int32_t QVIMG_SaveDIBToJpeg(const void* dib, uint64_t size, uint32_t quality, uint32_t baseline,
                                                 void* sink, QVIMG_OutputCallback output, ModuleLogCallback log,
                                                 uint32_t* lastError);
/* `level` is a Deflate level of 0..9; any other value leaves the choice to the module. `reserved` is 0.0. */
CORVANTIS_MODULE_API int32_t QVIMG_SaveDIBToPng(const void* dib, uint64_t size, int32_t level, double reserved,
                                                void* sink, QVIMG_OutputCallback output, ModuleLogCallback log,
                                                uint32_t* lastError);

/* TIFF reader. Creation answers null and a code in *result on failure. Bytes must outlive their reader. */

CORVANTIS_MODULE_API QVIMG_TiffReader* QVIMG_TiffReaderCreateFromMem(const void* data, uint64_t size, int32_t* result,
                                                                     void* logContext, ModuleLogCallback log,
                                                                     uint32_t* lastError);
CORVANTIS_MODULE_API QVIMG_TiffReader* QVIMG_TiffReaderCreateFromFile(const char* path, int32_t* result,
                                                                      void* logContext, ModuleLogCallback log,
                                                                      uint32_t* lastError);
CORVANTIS_MODULE_API int32_t QVIMG_TiffReaderGetPageCount(QVIMG_TiffReader* reader, int32_t* count);
/* Hands the page at the 0-based `index` to `output` as a DIB. */
CORVANTIS_MODULE_API int32_t QVIMG_TiffReaderReadPageImage(QVIMG_TiffReader* reader, int32_t index, void* sink,
                                                           QVIMG_OutputCallback output);
CORVANTIS_MODULE_API int32_t QVIMG_TiffReaderGetLastError(QVIMG_TiffReader* reader, uint32_t* lastError);
CORVANTIS_MODULE_API void QVIMG_TiffReaderDestroy(QVIMG_TiffReader* reader);

/* TIFF writer. A file is written whole or not at all: once a step has failed every later one fails, and destroying
 * the writer leaves the path as it was found. Appending to a missing or empty file creates it. */

CORVANTIS_MODULE_API QVIMG_TiffWriter* QVIMG_TiffWriterCreateFromMem(int32_t* result, void* logContext,
                                                                     ModuleLogCallback log, uint32_t* lastError);
CORVANTIS_MODULE_API QVIMG_TiffWriter* QVIMG_TiffWriterCreateFromFile(const char* path, uint32_t append,
                                                                      int32_t* result, void* logContext,
                                                                      ModuleLogCallback log, uint32_t* lastError);
CORVANTIS_MODULE_API int32_t QVIMG_TiffWriterAppendPageFromDIB(QVIMG_TiffWriter* writer, const void* dib, uint64_t size,
                                                               uint8_t compression, uint32_t quality);
/* Stores the document's size in *size when that is given, and copies the document when `buffer` is. */
CORVANTIS_MODULE_API int32_t QVIMG_TiffWriterGetMemDocument(QVIMG_TiffWriter* writer, void* buffer, uint64_t bufferSize,
                                                            uint64_t* size);
CORVANTIS_MODULE_API int32_t QVIMG_TiffWriterGetLastError(QVIMG_TiffWriter* writer, uint32_t* lastError);
/* Counts the pages that an appended file already had, too. */
CORVANTIS_MODULE_API int32_t QVIMG_TiffWriterGetPageCount(QVIMG_TiffWriter* writer, int32_t* count);
/* Completes the file and answers whether that worked; when not, the thread's last error says why. */
CORVANTIS_MODULE_API int32_t QVIMG_TiffWriterDestroy(QVIMG_TiffWriter* writer);
/* A tag goes on every page added after it. Tags that describe the pixels, and others that TIFF defines as numbers,
 * are refused. An empty value is accepted and not written: TIFF has no empty fields. */
CORVANTIS_MODULE_API int32_t QVIMG_TiffWriterSetAsciiTag(QVIMG_TiffWriter* writer, uint32_t tag, const char* text);
CORVANTIS_MODULE_API int32_t QVIMG_TiffWriterSetByteTag(QVIMG_TiffWriter* writer, uint32_t tag, const void* data,
                                                        uint64_t size);
/* Append every page of another TIFF, with its descriptive texts. */
CORVANTIS_MODULE_API int32_t QVIMG_TiffWriterMergeFile(QVIMG_TiffWriter* writer, const char* path, uint8_t compression,
                                                       uint32_t quality);
CORVANTIS_MODULE_API int32_t QVIMG_TiffWriterMergeMem(QVIMG_TiffWriter* writer, const void* data, uint64_t size,
                                                      uint8_t compression, uint32_t quality);

/* Whole files. These two leave the system error behind a failure as the thread's last error. */

/* Writes the pages of all sources to `destination`, which may be one of them. `mode` is QVIMG_MERGE_REPLACE and the
 * reserved arguments are null. The first source that is no TIFF (QVIMG_NOT_TIFF) or cannot be read
 * (QVIMG_NOT_AN_IMAGE) gets that code in `results` and ends the merge, with the destination untouched. */
CORVANTIS_MODULE_API int32_t MergeTiff(const char* destination, uint32_t mode, const char* const* sources,
                                       uint32_t* results, uint32_t count, void* reserved1, void* reserved2,
                                       void* reserved3, void* reserved4, uint16_t compression, uint32_t quality);
/* Writes `pagesPerFile` pages (one, when it is below 1) to each of "name_1.tif", "name_2.tif", ... for a destination
 * of "name.tif". A destination that is a folder takes the source's name. *fileCount receives the files written. */
CORVANTIS_MODULE_API int32_t SplitTiff(const char* source, int32_t pagesPerFile, const char* destination,
                                       uint32_t* fileCount);

/* The same two for sources that the caller has open for reading, each read through a handle of the module's own to
 * that very file: a null handle stands for a source that the caller could not open, and fails as one that cannot be
 * read does. A destination of the split that is a folder is refused (QVIMG_INVALID_ARGUMENT), as there is no source's
 * name to take. */
CORVANTIS_MODULE_API int32_t MergeTiffFiles(const char* destination, void* const* sources, uint32_t* results,
                                            uint32_t count, uint16_t compression, uint32_t quality);
CORVANTIS_MODULE_API int32_t SplitTiffFile(void* source, int32_t pagesPerFile, const char* destination,
                                           uint32_t* fileCount);
