// One image of the list, and the accessors through which it is read and edited.
//
// A record holds the org image (as added or last committed) in memory or in an encrypted cache file, and beside it
// at most one pending edit. Records are shared: one that leaves the list lives on, with its cache file, until its last
// CCachedImagePtr goes. Its pixels can be asked for only while the list exists.
//
// A reader gets a snapshot and holds no lock: whatever happens to the image meanwhile, the snapshot stays as it was,
// and a copy decoded from the cache file is freed with its last reader. An editor holds the record's lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "foundation/global_block.h"
#include "foundation/read_write_lock.h"
#include "foundation/win32.h"
#include "imagestore/page_key.h"

class CCachedImage;
class CImageCache;

using CCachedImagePtr = std::shared_ptr<CCachedImage>;

// A packed DIB that several holders may be reading; nobody writes to it.
using SharedDib = std::shared_ptr<const GlobalBlock>;

// A bound of GetImageForDisplay that does not limit (0xFFFFFFFF on the wire).
inline constexpr int32_t kNoSizeLimit = -1;

// What a reader does about an edit that is not committed yet. Either way it sees the edited pixels.
enum class PendingEdit {
    Commit,
    Keep,  // so that the edit can still be reverted
};

// One state of an image in the form in which it is stored.
struct CompressedImage {
    GlobalBlock frame;  // a zstd frame of the whole DIB; empty when it could not be made
    BITMAPINFOHEADER header{};
    int64_t timestamp = 0;
};

// The header of a valid DIB, after filling in its biSizeImage and biClrUsed. Any other block is left alone and gives
// a header of zeros.
BITMAPINFOHEADER GetDibHeader(GlobalBlock& dib);

// The bytes of pixels that the header describes; 0 for a header of zeros.
uint64_t GetDibBitsSize(const BITMAPINFOHEADER& header);

class CCachedImage : public std::enable_shared_from_this<CCachedImage> {
public:
    // An image in memory. `data` is a packed DIB, or a stand-in that the list's TransformForRead turns into one.
    CCachedImage(std::shared_ptr<CImageCache> cache, GlobalBlock data, std::string orgUid = {});
    ~CCachedImage();

    CCachedImage(const CCachedImage&) = delete;
    CCachedImage& operator=(const CCachedImage&) = delete;

    // An image taken over from a document without decoding it: a copy of the encrypted page file becomes the
    // cache file. A list that cannot write cache files decodes it instead. Null on failure.
    static CCachedImagePtr CreateFromCompressed(const std::shared_ptr<CImageCache>& cache, const std::string& pagePath,
                                                const PageKey& key, const BITMAPINFOHEADER& header,
                                                const std::string& orgUid);

    int32_t Id() const { return m_id; }
    const std::string& Uid() const { return m_uid; }
    const std::string& OrgUid() const { return m_orgUid; }  // the document page it was loaded from, if any
    int64_t Timestamp() const { return m_timestamp; }       // of the last change; every change raises it
    bool IsOnDisk() const { return m_onDisk; }

    // Whether the list's OCR result still describes these pixels; any change clears it.
    bool HasOcr() const { return m_hasOcr; }
    void SetHasOcr(bool hasOcr) { m_hasOcr = hasOcr; }

    // These describe the current image: the pending edit if there is one, else the org image.
    BITMAPINFOHEADER GetImageHeader() const;
    uint64_t GetBitsSize() const;
    uint64_t GetMemorySize() const;  // of the DIBs that the record holds in memory
    bool IsModified() const;

    // A snapshot of the current image; null when its cache file cannot be read or its data is no DIB.
    SharedDib GetImageForRead(PendingEdit pendingEdit = PendingEdit::Commit);

    // The org image as it lies in memory, be it a DIB or not; null while it is on disk.
    SharedDib GetStoredData() const;

    // The current image shrunk to fit the box, or itself when it fits or is tiny. Never commits.
    SharedDib GetImageForDisplay(int32_t maxWidth = kNoSizeLimit, int32_t maxHeight = kNoSizeLimit);

    // A copy of the current image for the caller to keep; empty on failure.
    GlobalBlock Clone();

    // The current image itself where nobody else is reading it, else a copy. The record is of no use afterwards,
    // unless the result is empty.
    GlobalBlock Detach();

    // Nothing when the image has not changed since `sinceTimestamp`.
    std::optional<CompressedImage> GetCompressed(int64_t sinceTimestamp);

    void CommitEdit();
    void RevertEdit();

    // Replaces the image and drops any pending edit. False, and no change, for a block that is no DIB.
    bool UpdateImage(GlobalBlock dib);

    // Moves the org image out of memory into the cache file and returns the bytes released. Never waits for the
    // record: when it is busy, or the file cannot be written, the image stays and the result is 0.
    uint64_t ReleaseOriginal();

private:
    friend class CCachedImageforEdit;
    using Block = std::shared_ptr<GlobalBlock>;

    // These need the lock in write mode.
    Block MakeReady();
    GlobalBlock DecodeOriginal();
    GlobalBlock CopyCurrent();
    void SetOriginal(Block dib, const BITMAPINFOHEADER& header);
    void NoteChange();
    void DeleteCacheFile();

    const PageKey& CacheKey() const;

    template <class... Values>
    void Trace(const char* format, Values... values) const;

    const std::shared_ptr<CImageCache> m_cache;
    const int32_t m_id;
    const std::string m_uid;
    const std::string m_orgUid;
    const std::string m_path;

    mutable CReadWriteLock m_lock;         // guards what follows, up to the atomics
    Block m_org;                           // null while it is on disk
    std::weak_ptr<GlobalBlock> m_decoded;  // the org image as its present readers share it, when m_org is not it
    Block m_edited;
    BITMAPINFOHEADER m_orgHeader{};
    BITMAPINFOHEADER m_editedHeader{};
    std::optional<PageKey> m_documentKey;  // while the cache file is one taken over from a document
    bool m_isStandIn = false;              // m_org is no DIB
    bool m_modified = false;

    std::atomic<int64_t> m_timestamp;
    std::atomic<bool> m_onDisk = false;
    std::atomic<bool> m_hasOcr = false;
};

// Keeps a snapshot of an image for as long as it is needed. May be moved, also to another thread.
//
//     CCachedImageforRead reader(list.GetImage(number));
//     if (!reader) return false;
//     Encode(reader.GetImage());
class CCachedImageforRead {
public:
    // A null record gives a reader without an image.
    explicit CCachedImageforRead(const CCachedImagePtr& image, PendingEdit pendingEdit = PendingEdit::Commit)
        : m_dib(image ? image->GetImageForRead(pendingEdit) : nullptr) {}

    explicit operator bool() const { return m_dib != nullptr; }

    // A valid packed DIB. Only for a reader that has an image.
    const GlobalBlock& GetImage() const { return *m_dib; }

private:
    SharedDib m_dib;
};

// One editing operation, on one thread. A list has at most one pending edit: opening an image commits that of any
// other. The image's readers wait from GetImage until the accessor ends; the edit then stays pending.
class CCachedImageforEdit {
public:
    explicit CCachedImageforEdit(CCachedImagePtr image);  // not null
    ~CCachedImageforEdit();

    CCachedImageforEdit(const CCachedImageforEdit&) = delete;
    CCachedImageforEdit& operator=(const CCachedImageforEdit&) = delete;

    // The DIB to work on, in place if need be; null when it cannot be had. It stays the record's.
    GlobalBlock* GetImage();
    // The same without the copy that GetImage makes, for work that only reads it and ends in a replacement.
    SharedDib GetSource();

    // Makes the work count: the DIB of GetImage as it is now, or `replacement` (false if that is no DIB). Without
    // either call, an image that had no pending edit is left as it was.
    bool UpdateEditedImage();
    bool UpdateEditedImage(GlobalBlock replacement);

private:
    const CCachedImagePtr m_image;
    WriteLock m_lock;
    bool m_discardAtEnd = false;
};
