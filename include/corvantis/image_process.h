/* The entries of the image-processing module, x64\ImageProcessx64.dll.
 *
 * A handle holds a working copy of one image; the operations change that copy, and one that fails leaves it as it was.
 * Entries answer 0, or -1 on failure. Different threads may call at once, but not with the same handle.
 */
#pragma once

#include <corvantis/module.h>

typedef struct KVTImageProc KVTImageProc;

/* Four bytes a pixel in the order blue, green, red, 255; the top row first; no padding. */
enum { KVTIMAGEPROC_FORMAT_BGRA = 5 };

/* `dib` is a packed DIB in a fixed global-memory block, and stays the caller's. Answers null on failure. */
CORVANTIS_MODULE_API KVTImageProc* KVTImageProc_InitFromDIB(void* dib);
CORVANTIS_MODULE_API void KVTImageProc_Destroy(KVTImageProc* image);

/* `mode` is one of
 *   "0;THRESHOLD"            pixels brighter than THRESHOLD become white; outside 0..255 the histogram decides
 *   "1;METHOD;BLOCK;OFFSET"  pixels brighter than their BLOCK x BLOCK neighbourhood less OFFSET become white;
 *                            METHOD 0 takes the neighbourhood's mean, 1 weighs it by a Gaussian
 */
CORVANTIS_MODULE_API int32_t KVTImageProc_ConvertToBW(KVTImageProc* image, const char* mode);

/* Stretches a convex quadrilateral to a rectangle as large as its longer sides. The corners count pixels from the top
 * left of the image and become the top left, top right, bottom right and bottom left. What lies outside is white. */
CORVANTIS_MODULE_API int32_t KVTImageProc_Perspective(KVTImageProc* image, int32_t x1, int32_t y1, int32_t x2,
                                                      int32_t y2, int32_t x3, int32_t y3, int32_t x4, int32_t y4);

CORVANTIS_MODULE_API int32_t KVTImageProc_Save(KVTImageProc* image, ModuleAllocator allocate, void** pixels,
                                               uint64_t* size, int32_t format);
CORVANTIS_MODULE_API int32_t KVTImageProc_GetWidth(KVTImageProc* image, uint32_t* width);
CORVANTIS_MODULE_API int32_t KVTImageProc_GetHeight(KVTImageProc* image, uint32_t* height);

/* Answers 1 when the page bears a mark, else 0. The two heights, in pixels and in either order, sort the marks: lower
 * ones are dust, those in between are writing, and higher ones count unless they keep to the page's margin, as the
 * shadow of its edge does. A page that cannot be examined answers 1, because blank pages get thrown away. */
CORVANTIS_MODULE_API int32_t ExsitTexture(const void* dib, uint64_t size, uint32_t maxMarkHeight,
                                          uint32_t minMarkHeight);
