// A module with only the entries of the black-and-white conversion, whose result its build sets: RESULT_WIDTH by
// RESULT_HEIGHT pixels in RESULT_BYTES bytes.
#include <corvantis/image_process.h>

KVTImageProc* KVTImageProc_InitFromDIB(void* dib) {
    return static_cast<KVTImageProc*>(dib);
}

void KVTImageProc_Destroy(KVTImageProc*) {}

int32_t KVTImageProc_ConvertToBW(KVTImageProc*, const char*) {
    return 0;
}

int32_t KVTImageProc_Save(KVTImageProc*, ModuleAllocator allocate, void** pixels, uint64_t* size, int32_t) {
    *size = RESULT_BYTES;
    return allocate(pixels, *size);
}

int32_t KVTImageProc_GetWidth(KVTImageProc*, uint32_t* width) {
    *width = RESULT_WIDTH;
    return 0;
}

int32_t KVTImageProc_GetHeight(KVTImageProc*, uint32_t* height) {
    *height = RESULT_HEIGHT;
    return 0;
}
