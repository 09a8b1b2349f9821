// A module with only the entries of the black-and-white conversion, whose result has fewer pixels than it claims.
#include <corvantis/image_process.h>

KVTImageProc* KVTImageProc_InitFromDIB(void* dib) {
    return static_cast<KVTImageProc*>(dib);
}

void KVTImageProc_Destroy(KVTImageProc*) {}

int32_t KVTImageProc_ConvertToBW(KVTImageProc*, const char*) {
    return 0;
}

int32_t KVTImageProc_Save(KVTImageProc*, ModuleAllocator allocate, void** pixels, uint64_t* size, int32_t) {
    *size = 16;
    return allocate(pixels, *size);
}

int32_t KVTImageProc_GetWidth(KVTImageProc*, uint32_t* width) {
    *width = 1000;
    return 0;
}

int32_t KVTImageProc_GetHeight(KVTImageProc* image, uint32_t* height) {
    return KVTImageProc_GetWidth(image, height);
}
