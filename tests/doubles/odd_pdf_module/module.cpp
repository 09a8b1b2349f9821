// A PDF module with the answers that ours never gives, and without the optional entries. Loading answers the number
// that the password spells, adding text fails, and all else succeeds and does nothing.
#include <cstdint>
#include <cstdlib>

extern "C" {

void* Init(int32_t* result) {
    static int document;
    *result = 0;
    return &document;
}

int32_t LoadDocument(void*, const void*, uint32_t, const char* password) {
    return std::atoi(password);
}

int32_t Succeed() {
    return 0;
}

int32_t Fail() {
    return 77;
}
}
