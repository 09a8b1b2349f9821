/*
 * Looks after the cache folder of one list and settles an image's pending edit once another image
 * is edited. SetPreviousEdited commits the earlier edit first and then lets ReleaseIfOverLimit
 * drop that image's original if memory is short. The owner can become null at any time, so each
 * method loads it once and tests that copy.
 */
#include "imagestore/image_cache.h"

#include <utility>

#include "foundation/folders.h"
#include "foundation/identifiers.h"
#include "foundation/log.h"
#include "foundation/paths.h"
#include "imagestore/image_list.h"

namespace {

// RemoveDirectoryW refuses a folder that still holds something, so cache files in use keep theirs,
// and the result can be ignored.
void RemoveFolderIfEmpty(const std::string& folder) {
    ::RemoveDirectoryW(ToWidePath(folder).c_str());
}

}  // namespace

CImageCache::CImageCache(CMultiImageTWAIN& owner)
    : m_owner(&owner), m_folder(GetCompanyDataFolder() + "cache\\" + NewUuidString() + "\\") {}

CImageCache::~CImageCache() {
    RemoveFolderIfEmpty(m_folder);
}

void CImageCache::SetFolder(std::string folder) {
    RemoveFolderIfEmpty(m_folder);
    m_folder = std::move(folder);
    // File names are appended directly to the folder, so "D:\tmp" has to become "D:\tmp\".
    if (!m_folder.ends_with('\\')) m_folder += '\\';
    CreateFolderPath(m_folder);
}

bool CImageCache::CanWriteCacheFiles() const {
    CMultiImageTWAIN* owner = Owner();
    return owner && owner->GetMemoryLimitMode() == MemoryLimitMode::CacheFiles &&
           owner->CheckCacheFolder({}, 0, /*notify=*/true);
}

void CImageCache::ReleaseIfOverLimit(CCachedImage& image) const {
    const CMultiImageTWAIN* owner = Owner();
    if (!owner || owner->GetMemoryLimitMode() != MemoryLimitMode::CacheFiles || !owner->IsMemoryExceeded()) return;
    LogDebug("too many memory is used, collect current image directly");
    image.ReleaseOriginal();
}

void CImageCache::SetPreviousEdited(const CCachedImagePtr& image) {
    CCachedImagePtr previous;
    {
        const std::lock_guard lock(m_mutex);
        // The exchange under the lock hands each earlier image to one caller only. The commit
        // follows outside the lock, so other threads need not wait for it.
        previous = std::exchange(m_previousEdited, image).lock();
    }
    if (!previous || previous == image) return;

    LogDebug("[%d-%s-%ld] save previous edited [%p].", previous->Id(), previous->Uid().c_str(), previous.use_count(),
             static_cast<void*>(previous.get()));
    previous->CommitEdit();
    ReleaseIfOverLimit(*previous);
}
