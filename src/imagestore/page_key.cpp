#include "imagestore/page_key.h"

#include <stdexcept>

#include "foundation/digest.h"

PageKey PageKey::Random() {
    PageKey random;
    if (!RandomBytes(random.key) || !RandomBytes(random.tweak)) throw std::runtime_error("no random bytes for a key");
    return random;
}
