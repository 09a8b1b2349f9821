// A barcode module of the KQZ_ generation. Every DIB holds the same two barcodes, the file "blank" holds none, and no
// other file can be read. It decodes nothing while an earlier instance or earlier results have not been freed.
#include <corvantis/barcode.h>

#include <string_view>

struct KQZ_Instance {
    KQZ_TextResults results{};
};

namespace {

constexpr int32_t kUnreadable = 1;
constexpr int32_t kLeaked = 2;

constexpr uint8_t kBytes[] = {'a', 0, 'b'};
constexpr KQZ_TextResult kBarcodes[] = {
    {0x4000000, "text", kBytes, sizeof kBytes, {1, 2, 3, 4, 5, 6, 7, 8}},
    {0x400, nullptr, kBytes, sizeof kBytes, {}},
};

int g_handedOut = 0;

}  // namespace

KQZ_Instance* KQZ_CreateInstance() {
    ++g_handedOut;
    return new KQZ_Instance;
}

void KQZ_DestroyInstance(KQZ_Instance* instance) {
    --g_handedOut;
    delete instance;
}

int32_t KQZ_DecodeDIB(KQZ_Instance* instance, const void*, const char*) {
    instance->results = {std::size(kBarcodes), kBarcodes};
    return g_handedOut == 1 ? 0 : kLeaked;
}

int32_t KQZ_DecodeFile(KQZ_Instance*, const char* path, const char*) {
    return std::string_view(path) == "blank" ? 0 : kUnreadable;
}

int32_t KQZ_GetAllTextResults(KQZ_Instance* instance, KQZ_TextResults** results) {
    ++g_handedOut;
    *results = &instance->results;
    return 0;
}

void KQZ_FreeTextResults(KQZ_TextResults** results) {
    --g_handedOut;
    *results = nullptr;
}

const char* KQZ_GetErrorString(int32_t status) {
    return status == kUnreadable ? "(unreadable)" : "(leaked)";
}
