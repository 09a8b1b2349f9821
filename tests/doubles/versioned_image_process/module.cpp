// Makes of any image one as many pixels wide as the module's version, and one high.
#include <corvantis/image_process.h>

KVTImageProc* KVTImageProc_InitFromDIB(void* dib) {
    return static_cast<KVTImageProc*>(dib);
}

void KVTImageProc_Destroy(KVTImageProc*) {}

int32_t KVTImageProc_ConvertToBW(KVTImageProc*, const char*) {
    return 0;
}

int32_t KVTImageProc_Save(KVTImageProc*, ModuleAllocator allocate, void** pixels, uint64_t* size, int32_t) {
    *size = MODULE_VERSION * 4;
    return allocate(pixels, *size);
}

int32_t KVTImageProc_GetWidth(KVTImageProc*, uint32_t* width) {
    *width = MODULE_VERSION;
    return 0;
}

int32_t KVTImageProc_GetHeight(KVTImageProc*, uint32_t* height) {
    *height = 1;
    return 0;
}
