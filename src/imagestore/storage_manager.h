// The one place in the process where documents are created, opened and deleted. Everyone who opens a document shares
// one LocalStorage, and so one lock. A deleted document is gone for newcomers at once, and from the disk when its last
// user lets go. For any thread.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

#include "foundation/error_code.h"
#include "imagestore/document_requests.h"
#include "imagestore/local_storage.h"

class LocalStorageManager;

class DocumentHold {
public:
    DocumentHold(DocumentHold&& other) noexcept : m_name(std::exchange(other.m_name, {})) {}
    DocumentHold& operator=(DocumentHold&& other) = delete;
    ~DocumentHold();

private:
    friend class LocalStorageManager;
    explicit DocumentHold(std::string name) : m_name(std::move(name)) {}

    std::string m_name;  // empty once it has been moved from
};

enum class StorageUse {
    Read,
    Change,  // held against deletion for as long as the result lives
};

struct OpenedStorage {
    std::shared_ptr<LocalStorage> storage;  // null on failure
    ErrorCode error = ErrorCode::Success;
    std::optional<DocumentHold> hold = {};  // for a change
};

class LocalStorageManager {
public:
    static LocalStorageManager& Instance();

    // An empty document with a page key of its own. A uid that is taken is refused.
    ErrorCode CreateLocalStorage(const DocumentAccess& document, std::string metadata);

    // The document, with its index as it is on disk. One opened for a change is held from the same moment, so that no
    // deletion comes between: what the change then answers as stored cannot have gone with its document.
    OpenedStorage OpenLocalStorage(const DocumentAccess& document, StorageUse use = StorageUse::Read);

    // StorageInUse, changing nothing, while a hold keeps the document.
    ErrorCode DeleteLocalStorage(const DocumentAccess& document);
    bool Exists(const std::string& uid);

    // Keeps the document from being deleted for as long as the hold lives, as whoever writes into it needs: a deletion
    // then would leave the pages written nowhere. A scan job holds its output, a change the document that it opened.
    DocumentHold Hold(const std::string& uid);

    // Lets go of every document, as the end of the process does. None may be in use.
    void ForgetAll();

private:
    friend class DocumentHold;
    void Release(const std::string& name);

    // These need the mutex.
    OpenedStorage LoadLocalStorage(const DocumentAccess& document);
    bool StorageIndexExists(const std::string& uid) const;

    std::shared_ptr<LocalStorage> MakeStorage(const std::string& uid, const CipherKey& indexKey);
    void RemoveIfDeleted(const std::string& uid, const LocalStorage& storage);

    // Both go by the uid in lower case, as the file system does. Recursive, because a document may end under it.
    std::recursive_mutex m_mutex;
    std::unordered_map<std::string, std::shared_ptr<LocalStorage>> m_registry;
    std::unordered_map<std::string, const LocalStorage*> m_deleting;
    std::unordered_map<std::string, int> m_holds;  // how many holds keep each document
};
