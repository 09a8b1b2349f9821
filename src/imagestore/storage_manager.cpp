#include "imagestore/storage_manager.h"

#include <utility>

#include "foundation/files.h"
#include "foundation/folders.h"
#include "foundation/immortal.h"
#include "foundation/log.h"
#include "foundation/string_utils.h"

namespace {

constexpr size_t kMaxPasswordLength = sizeof(CipherKey);

// The key is made from the first 32 bytes of the password, or of the uid when there is none. So a longer password, or
// the uid given as one, would open a document that is not its own.
bool IsUsablePassword(const DocumentAccess& document) {
    if (document.password.size() > kMaxPasswordLength) return false;
    return document.password.empty() || MakeCipherKey(document.password) != MakeCipherKey(document.uid);
}

std::optional<CipherKey> StorageIndexKey(const DocumentAccess& document) {
    CipherKey key = MakeCipherKey(document.password.empty() ? document.uid : document.password);
    if (!AesXtsEncrypt(key, key)) return std::nullopt;
    return key;
}

OpenedStorage Refused(ErrorCode error) {
    return {nullptr, error};
}

}  // namespace

LocalStorageManager& LocalStorageManager::Instance() {
    static Immortal<LocalStorageManager> manager;
    return *manager;
}

ErrorCode LocalStorageManager::CreateLocalStorage(const DocumentAccess& document, std::string metadata) {
    if (document.password.size() > kMaxPasswordLength) {
        LogDebug("Password length %zu > 32, create local storage failed.", document.password.size());
        return ErrorCode::PasswordTooLong;
    }
    if (!IsStorageUid(document.uid)) return ErrorCode::UidNotFound;
    if (!IsUsablePassword(document)) return ErrorCode::InvalidPassword;
    const std::optional<CipherKey> indexKey = StorageIndexKey(document);
    if (!indexKey) return ErrorCode::GeneralFailure;

    const std::string name = ToLowerCopy(document.uid);
    const std::lock_guard lock(m_mutex);
    if (m_deleting.contains(name) || StorageIndexExists(document.uid)) return ErrorCode::StorageInUse;

    std::shared_ptr<LocalStorage> storage = MakeStorage(document.uid, *indexKey);
    StorageIndex index{.key = PageKey::Random(), .metadata = std::move(metadata)};
    if (!CreateFolderPath(storage->Folder()) || !storage->CommitStorageIndex(std::move(index))) {
        return ErrorCode::GeneralFailure;
    }
    m_registry[name] = std::move(storage);
    return ErrorCode::Success;
}

OpenedStorage LocalStorageManager::OpenLocalStorage(const DocumentAccess& document, StorageUse use) {
    std::unique_lock lock(m_mutex);
    OpenedStorage opened = LoadLocalStorage(document);
    if (opened.storage && use == StorageUse::Change) opened.hold.emplace(Hold(document.uid));
    lock.unlock();

    // The password has been accepted, so an index that no longer reads is a damaged one.
    if (opened.storage && opened.storage->LoadStorageIndex() != ErrorCode::Success) {
        return Refused(ErrorCode::StorageInvalid);
    }
    return opened;
}

OpenedStorage LocalStorageManager::LoadLocalStorage(const DocumentAccess& document) {
    if (document.uid.empty()) return Refused(ErrorCode::UidEmpty);
    const std::string name = ToLowerCopy(document.uid);
    if (!StorageIndexExists(document.uid)) {
        m_registry.erase(name);
        return Refused(ErrorCode::UidNotFound);
    }
    if (!IsUsablePassword(document)) return Refused(ErrorCode::InvalidPassword);
    const std::optional<CipherKey> indexKey = StorageIndexKey(document);
    if (!indexKey) return Refused(ErrorCode::GeneralFailure);

    if (const auto known = m_registry.find(name); known != m_registry.end()) {
        if (!known->second->HasIndexKey(*indexKey)) return Refused(ErrorCode::InvalidPassword);
        return {known->second};
    }

    std::shared_ptr<LocalStorage> storage = MakeStorage(document.uid, *indexKey);
    if (const ErrorCode error = storage->LoadStorageIndex(); error != ErrorCode::Success) return Refused(error);
    m_registry.emplace(name, storage);
    return {std::move(storage)};
}

ErrorCode LocalStorageManager::DeleteLocalStorage(const DocumentAccess& document) {
    std::unique_lock lock(m_mutex);
    OpenedStorage opened = LoadLocalStorage(document);
    if (!opened.storage) return opened.error;
    const std::string name = ToLowerCopy(document.uid);
    if (m_holds.contains(name)) return ErrorCode::StorageInUse;
    m_deleting.emplace(name, opened.storage.get());
    m_registry.erase(name);
    lock.unlock();

    // Unless somebody else still works on it, it goes now, and one that is still there could not be deleted.
    opened.storage.reset();
    return Exists(document.uid) ? ErrorCode::GeneralFailure : ErrorCode::Success;
}

DocumentHold LocalStorageManager::Hold(const std::string& uid) {
    std::string name = ToLowerCopy(uid);
    const std::lock_guard lock(m_mutex);
    ++m_holds[name];
    return DocumentHold(std::move(name));
}

void LocalStorageManager::Release(const std::string& name) {
    const std::lock_guard lock(m_mutex);
    if (const auto hold = m_holds.find(name); hold != m_holds.end() && --hold->second == 0) m_holds.erase(hold);
}

DocumentHold::~DocumentHold() {
    if (!m_name.empty()) LocalStorageManager::Instance().Release(m_name);
}

bool LocalStorageManager::Exists(const std::string& uid) {
    const std::lock_guard lock(m_mutex);
    return StorageIndexExists(uid);
}

bool LocalStorageManager::StorageIndexExists(const std::string& uid) const {
    return !m_deleting.contains(ToLowerCopy(uid)) && IsExistingFile(MakeStorageIndexPath(uid));
}

void LocalStorageManager::ForgetAll() {
    const std::lock_guard lock(m_mutex);
    m_registry.clear();
}

std::shared_ptr<LocalStorage> LocalStorageManager::MakeStorage(const std::string& uid, const CipherKey& indexKey) {
    const auto onLastUserGone = [this, uid](LocalStorage* storage) {
        const std::unique_ptr<LocalStorage> owner(storage);
        RemoveIfDeleted(uid, *storage);
    };
    return {std::make_unique<LocalStorage>(uid, indexKey).release(), onLastUserGone};
}

void LocalStorageManager::RemoveIfDeleted(const std::string& uid, const LocalStorage& storage) {
    const std::string name = ToLowerCopy(uid);
    std::unique_lock lock(m_mutex);
    const auto deleting = m_deleting.find(name);
    if (deleting == m_deleting.end() || deleting->second != &storage) return;
    lock.unlock();

    // The index first: if it has to stay, so do the pages that it names.
    if (DeleteFileUtf8(MakeStorageIndexPath(uid))) DeleteFolderTree(storage.Folder());
    lock.lock();
    m_deleting.erase(name);
}
