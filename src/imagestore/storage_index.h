// The index of a document: its page key, its metadata, the order of its pages and a record for each. Plain data and
// its JSON form; nothing here touches a file.
#pragma once

#include <json/forwards.h>

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "foundation/error_code.h"
#include "foundation/win32.h"
#include "imagestore/document_requests.h"
#include "imagestore/page_key.h"

// The timestamp of a page that did not come from an image of a list.
inline constexpr int64_t kNoTimestamp = -1;

struct StoragePageInfo {
    std::string type;
    int32_t compressType = 0;  // not 0: the payload is a zstd frame
    int32_t encryptType = 1;   // not 0: the file is an encrypted page file
    int64_t timestamp = kNoTimestamp;
    BITMAPINFOHEADER header{};  // zeros unless the type is kDibPageType
};

struct SelectedPages {
    std::vector<std::string> uids;
    ErrorCode error = ErrorCode::Success;  // InvalidIndex for a position, InvalidValue for a uid
};

struct StorageIndex {
    PageKey key;
    std::string metadata;
    std::vector<std::string> imageOrders;  // a uid may stand in it more than once
    std::map<std::string, StoragePageInfo> imageInfos;

    // Logs a uid that has no record.
    const StoragePageInfo* FindPage(const std::string& uid) const;

    // The place in the order that a text names, as ParseU32Text reads it; nothing for a text that is no number.
    std::optional<size_t> PositionOf(const std::string& text) const;

    // No keys select every page.
    SelectedPages Select(const PageSelection& selection) const;

    // These change only the order. A commit drops the records that it no longer lists.
    void InsertPages(int32_t insertIndex, std::span<const std::string> uids);
    void RemoveFirst(const std::string& uid);
};

std::string SerializeStorageIndex(const StorageIndex& index);

// Nothing unless every member that the index's version calls for is there and of its type.
std::optional<StorageIndex> ParseStorageIndex(const Json::Value& root);
