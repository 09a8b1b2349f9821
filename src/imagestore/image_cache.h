// What the records of one list share: the cache folder and its key, the way back to the list, and the one image whose
// edit is pending. It lives as long as the list or any of its records does.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "imagestore/cached_image.h"
#include "imagestore/page_key.h"

class CMultiImageTWAIN;

class CImageCache {
public:
    explicit CImageCache(CMultiImageTWAIN& owner);
    ~CImageCache();  // removes the folder if it is empty

    // Null once the list is gone.
    CMultiImageTWAIN* Owner() const { return m_owner; }
    void ForgetOwner() { m_owner = nullptr; }

    // It is stored nowhere, so no other list or process can read this list's cache files.
    const PageKey& Key() const { return m_key; }

    const std::string& Folder() const { return m_folder; }
    void SetFolder(std::string folder);

    // Tells the owner when it is the disk that forbids it.
    bool CanWriteCacheFiles() const;

    // Makes whoever takes the process over its limit pay for it at once, so that a fast scanner or a run of edits
    // cannot outrun the collector.
    void ReleaseIfOverLimit(CCachedImage& image) const;

    // Makes `image` the one that may have a pending edit, and commits that of the one before.
    void SetPreviousEdited(const CCachedImagePtr& image);

private:
    std::atomic<CMultiImageTWAIN*> m_owner;
    const PageKey m_key = PageKey::Random();
    std::string m_folder;

    std::mutex m_mutex;  // guards m_previousEdited
    std::weak_ptr<CCachedImage> m_previousEdited;
};
