/*
 * Compares a MIME type byte for byte with a fixed list, so "image/PNG" or a type with parameters
 * is refused.
 */
#include "imagestore/document_requests.h"

#include <algorithm>

bool IsSupportedPageType(std::string_view type) {
    static constexpr std::string_view kTypes[] = {kDibPageType, "image/bmp",  "image/jpeg",
                                                  "image/png",  "image/tiff", kPdfPageType};
    return std::ranges::find(kTypes, type) != std::end(kTypes);
}
