// The arguments and results of the image list's document operations.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/global_block.h"

inline constexpr std::string_view kDibPageType = "image/dib";
inline constexpr std::string_view kPdfPageType = "application/pdf";

// A position in a document: any that is negative or past the last page means the end.
inline constexpr int32_t kAtDocumentEnd = -1;

// Whether a page of this MIME type can be loaded into the list.
bool IsSupportedPageType(std::string_view type);

struct DocumentAccess {
    std::string uid;
    std::string password;
};

struct PageSelection {
    std::vector<std::string> keys;  // page uids, or positions as decimal text
    bool byUid = false;
};

struct SaveToStorageOptions {
    int32_t maxThreads = 0;  // below 2: the calling thread
    int32_t insertIndex = kAtDocumentEnd;
    bool replaceOrder = false;  // the document becomes exactly the saved images
};

struct LoadFromStorageOptions {
    PageSelection pages;              // none: every page
    int32_t integrityCheckLevel = 1;  // 1: a page must decipher before it is taken over; 0: it is trusted
    int32_t maxThreads = 0;
};

// What a blob may take the place of.
enum class Replaceable {
    AnyPage,
    RawPageOnly,  // the document's only page, when that is neither a saved image nor a PDF
};

struct StoragePage {
    GlobalBlock data;      // a packed DIB for kDibPageType, else the bytes as they were stored
    std::string type;      // MIME type
    std::string metadata;  // the document's
};
