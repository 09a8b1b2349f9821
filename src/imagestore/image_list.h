// The image list of one scanning client: every scanned or loaded image lives here until it is removed.
//
// An image is addressed by its `number`: its index, or its image id once SetImageIdMode is on. Parameters called
// `index` are positions in either mode. An operation that fails returns false or nothing, records why with
// SetErrorCode, and leaves the list as it was. Any thread may call any operation, but the id mode and the cache
// folder are set before the list is shared. Notifications come on the calling thread with no lock of the list held.
//
// An owner that enables the collector calls StopCollector before its own destruction begins.
//
// Lock order: storage lock, document, image record, list lock. Nothing is waited for under the list lock.
#pragma once

#include <json/forwards.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/global_block.h"
#include "foundation/read_write_lock.h"
#include "imagestore/cached_image.h"
#include "imagestore/document_requests.h"
#include "imagestore/image_events.h"
#include "imagestore/page_key.h"
#include "twain/twain_base.h"

class ImageSideData;
class ImageSlots;
class MemoryCollector;

inline constexpr int32_t kMaxImagesInBuffer = 32767;

// What happens once the process's working set has reached the list's limit.
enum class MemoryLimitMode : uint32_t {
    CacheFiles = 1,  // images move to encrypted cache files
    Refuse = 2,      // new images are refused
};

enum class Collection {
    Normal,  // when over the limit, release the excess and some room to grow
    Urgent,  // move every image out of memory
};

enum class NewImageData {
    Dib,     // checked and converted before it is stored
    Opaque,  // stored as it comes: a compressed transfer, or a stand-in for TransformForRead
};

// An image that the list took in: its number, as the list names images when it was added, and the id of its record,
// which stays that image's whatever is added or removed afterwards.
struct AddedImage {
    int32_t number = kNoImage;
    int32_t id = kNoImage;
};

struct ImageListState {
    std::string numbers;  // joined by ","
    int32_t count = 0;
    int32_t current = kNoImage;  // a number
};

class CMultiImageTWAIN : public CTwainBase {
public:
    CMultiImageTWAIN();
    ~CMultiImageTWAIN() override;

    // ---- Finding images (image_list.cpp) ----

    // Null for a number that names no image. GetImage records the error, or success; GetCachedImage records nothing.
    CCachedImagePtr GetImage(int32_t number);
    CCachedImagePtr GetCachedImage(int32_t number) const;
    bool IsValidImageIndex(int32_t number);

    // kNoImage when there is none. In index mode IndexFromImageId gives the number back as it is.
    int32_t IndexFromImageId(int32_t number) const;
    int32_t IndexOfImageId(int32_t id);
    int32_t FindImageIdByUid(const std::string& uid);

    std::vector<int32_t> GetImageIdList() const;  // every number, in list order
    std::string JoinImageIds() const;
    ImageListState GetImageListState() const;
    int32_t GetCurrentImageId() const;  // 0 in an empty list

    // These three clear the error code.
    int32_t GetCurrentImageIndex();
    int32_t GetImageCount();
    int32_t GetMaxImagesInBuffer();

    BITMAPINFOHEADER GetImageHeader(int32_t number);  // zeros when there is no such image
    GlobalBlock CloneImageData(int32_t number);
    SharedDib GetCurrentDibData(int32_t number);  // shows a pending edit without committing it

    // ---- Modes and the cache folder (image_list.cpp) ----

    bool IsImageIdMode() const { return m_imageIdMode; }
    void SetImageIdMode(bool on) { m_imageIdMode = on; }
    bool GetIfAppendImage() const { return m_ifAppendImage; }
    void SetIfAppendImage(bool on) { m_ifAppendImage = on; }
    bool GetIfSortBySelectionOrder() const { return m_ifSortBySelectionOrder; }
    void SetIfSortBySelectionOrder(bool on) { m_ifSortBySelectionOrder = on; }

    // Ends in a backslash. It exists on disk only once SetImageCacheFolder has been called.
    const std::string& GetCacheFolder() const;
    void SetImageCacheFolder(const std::string& folder);
    bool IsPathInCacheFolder(std::string_view path) const;
    std::string MakeCacheTempPath() const;

    // Whether the volume of `path` (empty: the cache folder) keeps the reserve that the settings give after `bytes`
    // more. When it does not, `notify` raises OnDiskExceedLimit.
    virtual bool CheckCacheFolder(const std::string& path, int64_t bytes, bool notify);

    // ---- Adding (add_images.cpp) ----

    // The new image; kNoImage for both when a listener took it; nothing when it was refused, and its data freed.
    std::optional<AddedImage> AddImage(SNewImage image, NewImageData data = NewImageData::Dib);
    int32_t OnBitmapAcquired(SNewImage image) override;

    // While closed, an image that would enter the list is refused as cancelled (-1032), and nothing of it is
    // announced: for the work of a revoked token, whose pages may still be on their way. What entered before stays.
    void CloseToNewImages();
    void ReopenToNewImages();

    // ---- Changing the list (list_operations.cpp) ----

    bool RemoveImage(int32_t number, bool notify);
    void RemoveAllImages();
    GlobalBlock DetachImage(int32_t number);  // removes it without notifications
    bool MoveImage(int32_t fromIndex, int32_t toIndex);
    bool SwitchImage(int32_t indexA, int32_t indexB);
    bool SetCurrentImage(int32_t index);
    bool SetMaxImagesInBuffer(int32_t capacity);  // removes the images beyond it
    bool ReplaceImage(int32_t number, GlobalBlock dib);
    void OnImageChanged(int32_t number);  // announces an edit

    // ---- Memory (memory_limits.cpp) ----

    bool SetMemoryLimitMode(MemoryLimitMode mode);  // false for a value that is no mode
    MemoryLimitMode GetMemoryLimitMode() const { return m_limitMode; }
    void SetBufferMemoryLimit(uint32_t mebibytes) { m_bufferMemoryLimit = mebibytes; }
    uint32_t QueryBufferMemoryLimit() const { return m_bufferMemoryLimit; }

    // The working set of the process; the limit itself when it cannot be read.
    virtual uint64_t GetMemoryUsed() const;
    bool IsMemoryExceeded(uint64_t need = 0) const;
    bool IsMemoryAvailableForOutput() const;

    // Collections run in the caller until EnableCollector gives them a thread; after StopCollector none runs.
    void EnableCollector() { m_collectorEnabled = true; }
    void StopCollector();
    void CollectMemory(Collection collection);
    void CollectMemoryIfNeeded(uint64_t need);

    // ---- Where images came from, and their OCR results (image_sources.cpp) ----

    // A load clears the list of new images, notes each one as it is added (kNoImage: one without a source), and
    // then hands over its array of {"source", "totalPage", "password"}. The list deletes a "source" file once the
    // last image from it is gone.
    void ClearNewImageList();
    void AddNewImageIndex(int32_t number);
    void BuildNewImagesSourceInfo(const std::string& sourcesJson);

    std::string GetImageSourceInfo(int32_t number) const;                       // empty once the image is modified
    std::string BuildImagesSourceJson(std::span<const int32_t> numbers) const;  // [{"source", "ocr"}, ...]

    // An empty text erases the result. So does, with `force`, one that holds no words; without, it is refused.
    bool SetImageOcrResult(int32_t number, const std::string& json, bool force);

    // Nothing when no result was stored; an empty text when the image has changed since.
    std::optional<std::string> GetImageOcrResult(int32_t number) const;
    bool HasOcrResult(int32_t number) const;

    // ---- Documents (document_operations.cpp, document_save.cpp, document_load.cpp) ----
    // They run one at a time. `out` gets "imageIds", the document's page uids in order, unless said otherwise. An
    // operation that fails part-way keeps the pages it has written and drops none.

    // `optionsJson` may hold "password" and "metadata". Returns the uid, a new one unless one is given.
    std::optional<std::string> CreateLocalStorage(const std::string& optionsJson, const std::string& uid = {});
    bool LocalStorageExists(const std::string& uid);
    bool RemoveLocalStorage(const DocumentAccess& document);

    // `out` becomes {"uid", "pages", "metadata"}.
    bool GetLocalStorageInfo(const DocumentAccess& document, Json::Value& out);
    bool SetLocalStorageMetadata(const DocumentAccess& document, const Json::Value& request, Json::Value& out);

    bool SaveImagesToStorage(const DocumentAccess& document, std::span<const int32_t> numbers,
                             const SaveToStorageOptions& options, Json::Value& out);

    // `out` gets "mapImageIds", "count" and "curImageId". Pages that cannot be loaded are skipped; `skippedType`
    // receives the type of one that is no image.
    bool ImportStorageDocuments(const DocumentAccess& document, const LoadFromStorageOptions& options, Json::Value& out,
                                std::string* skippedType = nullptr);

    std::optional<StoragePage> LoadStoragePage(const DocumentAccess& document, const std::string& page, bool byUid);
    bool RemoveStoragePages(const DocumentAccess& document, const PageSelection& pages);

    // An empty selection means every page.
    bool CopyStorageImages(const DocumentAccess& target, int32_t insertIndex, const DocumentAccess& source,
                           const PageSelection& pages, Json::Value& out);
    bool MoveStorageImages(const DocumentAccess& target, int32_t insertIndex, const DocumentAccess& source,
                           const PageSelection& pages, Json::Value& out);

    bool AddPdfToStorage(const DocumentAccess& document, int32_t insertIndex, ByteView pdf,
                         const std::string& pdfPassword, Json::Value& out);

    // Uses the document as the holder of one blob, which replaces the one before. FormatNotSupported when the document
    // has pages that are not `replaceable`.
    bool SetStorageContent(const DocumentAccess& document, ByteView data, const std::string& type,
                           Replaceable replaceable = Replaceable::AnyPage);

    // ---- What the owner is told ----

    // `dib` is the data of an image that was just added, else null. It is valid during the call.
    virtual void OnBufferChanged(const GlobalBlock* /*dib*/, BufferChange /*kind*/, uint32_t /*sourceKind*/) {}
    virtual void OnBitmapChanged(const BitmapChange& /*change*/) {}
    virtual void OnBitmapChangedEx(const std::string& /*eventJson*/) {}
    virtual void OnDiskExceedLimit() {}
    virtual void OnOperateStatus(const std::string& /*text*/, int32_t /*percent, or -1*/) {}

    // ---- What the owner is asked, on any thread and on several at once ----

    // False when a listener has taken the image, which is then not added.
    virtual bool OnBeforeAddImage(SNewImage& /*image*/) { return true; }

    // Each may replace a new image's `dib`, or refuse it with false; ConvertTo24BitBmp then records why.
    virtual bool PreprocessNewImage(GlobalBlock& /*dib*/, uint32_t /*flags*/) { return true; }
    virtual bool ConvertTo24BitBmp(GlobalBlock& /*dib*/) { return true; }

    // The DIB for stored data that is none; the DIB of an image file's bytes. Empty when it cannot be made.
    virtual GlobalBlock TransformForRead(const GlobalBlock& /*data*/) { return {}; }
    virtual GlobalBlock ConvertToDIB(ByteView /*file*/) { return {}; }
    // Hands `take` the DIB of each of these PDFs of a page each, with its position, as ConvertToDIB would make it: a
    // false block for one that cannot be made. Each comes once, in their order. By default each is made on its own.
    virtual void ConvertPdfPagesToDIBs(std::span<const ByteView> pdfs,
                                       const std::function<void(size_t, GlobalBlock)>& take);

    // GetPDFPageImage gives a PDF of that one page, or an empty block.
    virtual int32_t GetPDFPageCount(ByteView /*pdf*/, const std::string& /*password*/) { return -1; }
    virtual GlobalBlock GetPDFPageImage(ByteView /*pdf*/, const std::string& /*password*/, int32_t /*pageIndex*/) {
        return {};
    }

    // ---- Images at rest: a zstd frame of the DIB in an encrypted page file (cache_files.cpp) ----

    virtual GlobalBlock CompressData(const GlobalBlock& dib);
    virtual GlobalBlock UncompressData(ByteView frame);
    virtual bool WriteCacheFile(const GlobalBlock& dib, const std::string& path, const PageKey& key);
    virtual GlobalBlock ReadCacheFile(const std::string& path, const PageKey& key);

private:
    // Where a new image went, and which one had to make room for it.
    struct Placement {
        BitmapChange addition;
        std::optional<BitmapChange> removal;
        CCachedImagePtr dropped;
    };

    enum class PageTransfer { Copy, Move };

    // These need the list lock.
    int32_t IndexOfNumber(int32_t number) const;
    int32_t NumberAt(int32_t index) const;
    CCachedImagePtr ImageOfNumber(int32_t number) const;
    CCachedImagePtr FreeImageSlot(int32_t index);
    std::vector<CCachedImagePtr> FreeSlotsFrom(int32_t index);
    BitmapChange DescribeChange(ImageChange type, std::vector<int32_t> numbers) const;

    bool PrepareNewImage(SNewImage& image, NewImageData data);
    std::optional<AddedImage> CreateCachedImage(SNewImage image);
    // Nothing, with the error set, while the list is closed to new images.
    std::optional<Placement> PlaceImage(CCachedImagePtr image);
    void Announce(const BitmapChange& change, std::span<const int32_t> entryIds, std::string_view uid = {});
    void AnnounceBuffer(BufferChange kind) { OnBufferChanged(nullptr, kind, SourceKind::kNone); }

    uint64_t MemoryLimitBytes() const;
    bool IsRefusedByMemoryLimit(uint64_t bytes) const;
    std::vector<std::weak_ptr<CCachedImage>> ImagesInMemory() const;
    void CollectMemoryInner(Collection collection);

    // False when the list was closed to them: those before stay.
    bool AddLoadedImages(std::span<const CCachedImagePtr> images, Json::Value& out);
    bool CopyStorageImagesInner(const DocumentAccess& target, int32_t insertIndex, const DocumentAccess& source,
                                const PageSelection& pages, PageTransfer transfer, Json::Value& out);

    const std::shared_ptr<CImageCache> m_cache;
    CReadWriteLock m_storageLock;

    mutable CReadWriteLock m_listLock;  // guards the next five
    const std::unique_ptr<ImageSlots> m_slots;
    const std::unique_ptr<ImageSideData> m_sideData;
    int32_t m_currentIndex = kNoImage;
    int32_t m_maxImagesInBuffer = kMaxImagesInBuffer;
    bool m_closedToNewImages = false;

    std::atomic<bool> m_imageIdMode = false;
    std::atomic<bool> m_ifAppendImage = true;
    std::atomic<bool> m_ifSortBySelectionOrder = false;
    std::atomic<MemoryLimitMode> m_limitMode = MemoryLimitMode::Refuse;
    std::atomic<uint32_t> m_bufferMemoryLimit = 2048;  // MiB
    std::atomic<bool> m_collectorEnabled = false;
    const std::unique_ptr<MemoryCollector> m_collector;
};
