/*
 * Keeps a stored image list in one folder per uid: an index file, and one file per page. The index
 * is compressed, then encrypted with the key given at construction; it holds a second key, which
 * encrypts the pages. So LoadStorageIndex has to succeed, or an index with a key be committed,
 * before encrypted pages can be read or written. New pages are written first, and
 * CommitStorageIndex then makes them part of the list or deletes their files.
 */
#include "imagestore/local_storage.h"

#include <algorithm>
#include <bit>
#include <unordered_set>
#include <utility>
#include <vector>

#include "foundation/atomic_file.h"
#include "foundation/compression.h"
#include "foundation/digest.h"
#include "foundation/files.h"
#include "foundation/json.h"
#include "foundation/log.h"
#include "foundation/string_utils.h"
#include "imagestore/page_file.h"
#include "service/environment.h"

namespace {

constexpr std::string_view kIndexName = "storage";
constexpr std::string_view kFileExtension = ".bin";
constexpr int kIndexCompressionLevel = 1;

// Nothing tells a wrong key from a damaged file.
std::optional<Json::Value> DecodeIndexFile(ByteView file, const CipherKey& key) {
    // Undoes EncodeIndexFile in reverse: decrypt, decompress, parse.
    const std::optional<std::string> frame = AesGcmDecrypt(file, key);
    if (!frame) return std::nullopt;

    const std::string text = CZSTDWrapper::DecompressToString(AsBytes(*frame));
    if (text.empty()) {
        LogDebug("Uncompress failed, size: %zu, real size: %llu", frame->size(),
                 CZSTDWrapper::GetContentSize(AsBytes(*frame)).value_or(0));
        return std::nullopt;
    }
    // Quietly: the text holds the page key.
    std::optional<Json::Value> root = ParseJsonString(text, JsonErrors::Quiet);
    if (!root) LogDebug("Parse json string failed:");
    return root;
}

std::optional<std::string> EncodeIndexFile(const StorageIndex& index, const CipherKey& key) {
    // Compressed before it is encrypted, since encrypted bytes hardly compress.
    const GlobalBlock frame = CZSTDWrapper::Compress(AsBytes(SerializeStorageIndex(index)), kIndexCompressionLevel);
    if (frame) return AesGcmEncrypt(frame, key);
    LogDebug("CZSTDWrapper::Compress failed: %d", ToInt(CZSTDWrapper::kFailed));
    return std::nullopt;
}

bool ReplaceStorageFile(const std::string& path, ByteView content) {
    const ErrorCode result = ReplaceFileAtomically(path, content);
    if (result == ErrorCode::Success) return true;
    LogDebug("Failed to SaveFile file %s, %d, %lu", path.c_str(), ToInt(result), ::GetLastError());
    return false;
}

// Takes the records that the order does not list out of the index, and gives their uids.
std::vector<std::string> PruneStoragePages(StorageIndex& index) {
    // The views point into `imageOrders`, which must stay unchanged while the set is in use.
    const std::unordered_set<std::string_view> listed(index.imageOrders.begin(), index.imageOrders.end());
    std::vector<std::string> unlisted;
    // The uids are copied out first, because erasing inside this loop would invalidate its
    // iterator. With the order a, c and records a, b, c, it gives b.
    for (const auto& [uid, page] : index.imageInfos) {
        if (!listed.contains(uid)) unlisted.push_back(uid);
    }
    for (const std::string& uid : unlisted) {
        index.imageInfos.erase(uid);
    }
    return unlisted;
}

}  // namespace

bool IsStorageUid(std::string_view uid) {
    // A uid becomes part of a path, so no separator, dot or colon may get into it.
    const auto allowed = [](char c) { return IsAsciiLetter(c) || IsAsciiDigit(c) || c == '-'; };
    return !uid.empty() && std::ranges::all_of(uid, allowed);
}

std::string MakeStorageFolderPath(const std::string& uid) {
    const std::string storageFolder = GetStorageFolder();
    // No separator is added between the two, so the storage folder's path has to end with one. An
    // empty result means that there is no usable folder.
    return IsStorageUid(uid) && !storageFolder.empty() ? storageFolder + uid + '\\' : std::string();
}

std::string MakeStorageIndexPath(const std::string& uid) {
    std::string path = MakeStorageFolderPath(uid);
    // An empty folder path stays empty; appending to it would name a file in the current
    // directory.
    if (!path.empty()) path.append(kIndexName).append(kFileExtension);
    return path;
}

LocalStorage::LocalStorage(const std::string& uid, const CipherKey& indexKey)
    : m_folder(MakeStorageFolderPath(uid)), m_indexPath(MakeStorageIndexPath(uid)), m_indexKey(indexKey) {}

bool LocalStorage::HasIndexKey(const CipherKey& key) const {
    // In constant time, so that the duration does not tell how much of the key matched.
    return ConstantTimeEquals(AsText(key), AsText(m_indexKey));
}

std::optional<LocalStorage::IndexStamp> LocalStorage::ReadIndexStamp() const {
    // Everything is read through one handle, so the stamp describes a single file even if the path
    // is replaced meanwhile. The leading bytes, read into `iv`, can tell apart files of equal size
    // and write time.
    const UniqueHandle file = OpenFileForReading(m_indexPath);
    BY_HANDLE_FILE_INFORMATION information;
    IndexStamp stamp;
    if (!file || !::GetFileInformationByHandle(file.get(), &information) || !ReadExactly(file.get(), stamp.iv)) {
        return std::nullopt;
    }
    // Widened before the shift, which would otherwise lose the high half. A high part of 1 and a
    // low part of 5 give 4294967301.
    stamp.size = uint64_t{information.nFileSizeHigh} << 32 | information.nFileSizeLow;
    stamp.writeTime = std::bit_cast<uint64_t>(information.ftLastWriteTime);
    return stamp;
}

ErrorCode LocalStorage::LoadStorageIndex() {
    // An unchanged file is not decoded again. The read lock ends with this statement, before the
    // write lock is taken. A missing file has no stamp, so it never matches and is reported below.
    if (const ReadLock lock(m_lock); m_stamp && m_stamp == ReadIndexStamp()) return ErrorCode::Success;

    const WriteLock lock(m_lock);
    const std::optional<IndexStamp> stamp = ReadIndexStamp();  // first: a file replaced meanwhile is read again
    const GlobalBlock file = ReadFileToGlobal(m_indexPath);
    if (!file) {
        LogDebug("LoadFileToMemory failed");
        return ErrorCode::UidNotFound;
    }
    if (file.size() <= kAesGcmOverhead) return ErrorCode::StorageInvalid;

    const std::optional<Json::Value> root = DecodeIndexFile(file, m_indexKey);
    // Covers a failed decompression or parse as well as a failed decryption.
    if (!root) return ErrorCode::InvalidPassword;
    std::optional<StorageIndex> index = ParseStorageIndex(*root);
    if (!index) {
        LogDebug("invalid local info.");
        return ErrorCode::StorageInvalid;
    }
    // Index and stamp are replaced only once everything has parsed, so a failed load leaves the
    // earlier ones in place.
    m_index = std::move(*index);
    m_stamp = stamp;
    return ErrorCode::Success;
}

bool LocalStorage::SaveStorageIndex(const StorageIndex& index) {
    const std::optional<std::string> file = EncodeIndexFile(index, m_indexKey);
    if (!file || !ReplaceStorageFile(m_indexPath, AsBytes(*file))) return false;
    // Taken anew, so that the next load does not read back what was just written. If it cannot be
    // read, the empty stamp makes that load read the file.
    m_stamp = ReadIndexStamp();
    return true;
}

bool LocalStorage::CommitStorageIndex(StorageIndex index) {
    const std::vector<std::string> unlisted = PruneStoragePages(index);
    if (!SaveStorageIndex(index)) {
        const LastErrorKeeper lastError;
        // The old index stays in force, so only files of pages that it does not know are deleted.
        // With a and b in the old index, and a and c in the new one, a failure deletes c and a
        // success deletes b if its record was passed in unlisted.
        for (const auto& [uid, page] : index.imageInfos) {
            if (!m_index.imageInfos.contains(uid)) DeleteFileUtf8(MakeStoragePagePath(uid));
        }
        return false;
    }

    m_index = std::move(index);
    // Only after the new index is on disk: stopping in between leaves spare files, not an index
    // that names missing pages.
    for (const std::string& uid : unlisted) {
        DeleteFileUtf8(MakeStoragePagePath(uid));
    }
    return true;
}

std::string LocalStorage::MakeStoragePagePath(const std::string& pageUid) const {
    // Pages share the folder and the extension with the index, so a page called "storage" would
    // overwrite it. Case is ignored because Windows file names ignore it.
    if (!IsStorageUid(pageUid) || StringEquals(pageUid, kIndexName, Case::Insensitive)) return {};
    return (m_folder + pageUid).append(kFileExtension);
}

bool LocalStorage::StoragePageExists(const std::string& pageUid) const {
    return IsExistingFile(MakeStoragePagePath(pageUid));
}

GlobalBlock LocalStorage::ReadStoragePage(const std::string& pageUid, const StoragePageInfo& page) const {
    const std::string path = MakeStoragePagePath(pageUid);
    // Encrypted pages use the key from inside the index, not the one that opens the index. The
    // type is only tested for zero, which means that the file is read as it is.
    return page.encryptType != 0 ? LoadDocumentFile(path, m_index.key) : ReadFileToGlobal(path);
}

bool LocalStorage::WriteStoragePage(const std::string& pageUid, const StoragePageInfo& page, GlobalBlock payload) {
    const std::string path = MakeStoragePagePath(pageUid);
    const GlobalBlock file =
        page.encryptType != 0 ? EncryptDocument(std::move(payload), m_index.key) : std::move(payload);
    // A failed encryption or a refused uid leaves the disk untouched.
    return file && !path.empty() && ReplaceStorageFile(path, file);
}
