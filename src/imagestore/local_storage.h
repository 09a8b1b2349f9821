// One document ("local storage"): a folder with the index "storage.bin" and a file for each page.
//
//     storage.bin = AES-GCM( zstd( index JSON ) ), under a key made from the password, or from the uid without one
//
// A change takes a copy of the index, writes its page files, and commits the copy. Every file is replaced in one step
// and pages are deleted only after the index has stopped naming them, so a change that fails or is cut short at any
// point leaves a document in which every page loads.
//
// Hold GetLock() for reading around the const members, and for writing around a change. Documents are had from the
// LocalStorageManager.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/cipher.h"
#include "foundation/error_code.h"
#include "foundation/global_block.h"
#include "foundation/read_write_lock.h"
#include "imagestore/storage_index.h"

// Uids become parts of paths, so they are letters, digits and '-' only. Any other text names no document or page.
bool IsStorageUid(std::string_view uid);

// Both are empty for a text that is no uid.
std::string MakeStorageFolderPath(const std::string& uid);
std::string MakeStorageIndexPath(const std::string& uid);

class LocalStorage {
public:
    LocalStorage(const std::string& uid, const CipherKey& indexKey);

    const std::string& Folder() const { return m_folder; }
    bool HasIndexKey(const CipherKey& key) const;
    CReadWriteLock& GetLock() const { return m_lock; }

    // Reads the index, unless the file is still the one last read or written. Takes the lock itself. A failure leaves
    // the index as it was: UidNotFound without a file, InvalidPassword when it does not decipher, else StorageInvalid.
    ErrorCode LoadStorageIndex();

    const StorageIndex& Index() const { return m_index; }

    // Drops the pages that the order does not list. On failure the document keeps its index, the files of pages that
    // only `index` knows are deleted, and the thread's last error says why.
    bool CommitStorageIndex(StorageIndex index);

    std::string MakeStoragePagePath(const std::string& pageUid) const;
    bool StoragePageExists(const std::string& pageUid) const;

    // The payload of a page, deciphered but not uncompressed; empty on failure.
    GlobalBlock ReadStoragePage(const std::string& pageUid, const StoragePageInfo& page) const;

    // Several threads may write different pages at once. On failure the old file stays, and the thread's last error
    // says why.
    bool WriteStoragePage(const std::string& pageUid, const StoragePageInfo& page, GlobalBlock payload);

private:
    // Tells one index file from the next without reading it: each starts with a fresh random IV.
    struct IndexStamp {
        std::array<uint8_t, 12> iv{};
        uint64_t size = 0;
        uint64_t writeTime = 0;

        bool operator==(const IndexStamp&) const = default;
    };

    std::optional<IndexStamp> ReadIndexStamp() const;
    bool SaveStorageIndex(const StorageIndex& index);

    const std::string m_folder;
    const std::string m_indexPath;
    const CipherKey m_indexKey;

    mutable CReadWriteLock m_lock;
    StorageIndex m_index;
    std::optional<IndexStamp> m_stamp;
};
