// Bringing the pages of a document back: into the list as new images, or one at a time as they were stored.
#include <atomic>
#include <functional>
#include <mutex>
#include <utility>

#include "foundation/image_file_type.h"
#include "foundation/json.h"
#include "foundation/log.h"
#include "imagestore/document_work.h"
#include "imagestore/image_cache.h"
#include "imagestore/image_list.h"
#include "imaging/dib.h"

namespace {

constexpr int32_t kTrustPages = 0;
constexpr int32_t kDecipherPages = 1;

// At most so many, for the PDF that joins them is a copy of their files and each of its renderers holds one more. That
// is still enough for every core.
constexpr size_t kPdfPagesRenderedTogether = 64;

bool IsCheckLevel(int32_t integrityCheckLevel) {
    return integrityCheckLevel == kTrustPages || integrityCheckLevel == kDecipherPages;
}

// Counts the pages of several threads, and reports them one at a time.
class Progress {
public:
    Progress(CMultiImageTWAIN& list, size_t total) : m_list(list), m_total(static_cast<float>(total)) {
        m_list.OnOperateStatus("Processing...", -1);
    }

    void PageDone() {
        const std::lock_guard lock(m_mutex);
        m_list.OnOperateStatus("", static_cast<int32_t>(static_cast<float>(++m_done) / m_total * 100));
    }

private:
    CMultiImageTWAIN& m_list;
    const float m_total;
    std::mutex m_mutex;
    size_t m_done = 0;
};

GlobalBlock ReadUncompressed(CMultiImageTWAIN& list, const LocalStorage& storage, const std::string& uid,
                             const StoragePageInfo& page) {
    GlobalBlock payload = storage.ReadStoragePage(uid, page);
    if (!payload) {
        LogDebug("Get cached image %s failed, skip.", uid.c_str());
        list.SetErrorCode(ErrorCode::GeneralFailure);
        return {};
    }
    return page.compressType != 0 ? list.UncompressData(payload) : std::move(payload);
}

// Such a page file is a cache file already, and is taken over without being decoded.
bool HasCacheFileForm(const StoragePageInfo& page) {
    return page.type == kDibPageType && page.compressType != 0 && page.encryptType != 0;
}

CCachedImagePtr TakeDib(const std::shared_ptr<CImageCache>& cache, GlobalBlock dib, const std::string& uid) {
    if (!DibView::Of(dib)) return nullptr;
    auto image = std::make_shared<CCachedImage>(cache, std::move(dib), uid);
    cache->ReleaseIfOverLimit(*image);
    return image;
}

CCachedImagePtr DecodePage(const std::shared_ptr<CImageCache>& cache, const LocalStorage& storage,
                           const std::string& uid, const StoragePageInfo& page) {
    CMultiImageTWAIN& list = *cache->Owner();
    GlobalBlock data = ReadUncompressed(list, storage, uid, page);
    if (!data) return nullptr;
    const bool isDib = page.type == kDibPageType && DibView::Of(data);
    return TakeDib(cache, isDib ? std::move(data) : list.ConvertToDIB(data), uid);
}

// The pages that are stored as PDFs, rendered before the others, and handed to `take` as they come, until it gives
// false. Up to so many at a time are rendered together, so that the renderers' start and the file worker's are paid
// once and the pages are drawn side by side. Gives which pages those were: not those whose file is not read as a PDF.
std::vector<bool> RenderPdfPages(CMultiImageTWAIN& list, const LocalStorage& storage, std::span<const std::string> uids,
                                 std::span<const StoragePageInfo* const> pages,
                                 const std::function<bool(size_t, GlobalBlock)>& take) {
    std::vector<bool> rendered(pages.size());
    bool wanted = true;
    for (size_t first = 0; first < pages.size() && wanted;) {
        std::vector<size_t> positions;
        std::vector<GlobalBlock> files;
        for (; first < pages.size() && files.size() < kPdfPagesRenderedTogether; ++first) {
            if (!pages[first] || pages[first]->type != kPdfPageType) continue;
            GlobalBlock file = ReadUncompressed(list, storage, uids[first], *pages[first]);
            if (GetImageTypeFromBytes(file.bytes()) != ImageFileType::Pdf) continue;
            positions.push_back(first);
            files.push_back(std::move(file));
            rendered[first] = true;
        }
        if (files.empty()) break;
        const std::vector<ByteView> views(files.begin(), files.end());
        list.ConvertPdfPagesToDIBs(
            views, [&](size_t k, GlobalBlock dib) { wanted = wanted && take(positions[k], std::move(dib)); });
    }
    return rendered;
}

// Null for a page that cannot be loaded.
CCachedImagePtr LoadPage(const std::shared_ptr<CImageCache>& cache, const LocalStorage& storage, const std::string& uid,
                         const StoragePageInfo& page, int32_t integrityCheckLevel) {
    if (!IsCheckLevel(integrityCheckLevel)) return nullptr;
    if (!HasCacheFileForm(page)) return DecodePage(cache, storage, uid, page);

    const bool usable = integrityCheckLevel == kDecipherPages ? bool(storage.ReadStoragePage(uid, page))  //
                                                              : storage.StoragePageExists(uid);
    if (!usable) return nullptr;
    return CCachedImage::CreateFromCompressed(cache, storage.MakeStoragePagePath(uid), storage.Index().key, page.header,
                                              uid);
}

// Null for a page that is to be passed over.
const StoragePageInfo* FindImagePage(const StorageIndex& index, const std::string& uid, std::string* skippedType) {
    const StoragePageInfo* page = index.FindPage(uid);
    if (!page || IsSupportedPageType(page->type)) return page;
    LogDebug("%s is a not support, skip.", page->type.c_str());
    if (skippedType) *skippedType = page->type;
    return nullptr;
}

}  // namespace

bool CMultiImageTWAIN::ImportStorageDocuments(const DocumentAccess& document, const LoadFromStorageOptions& options,
                                              Json::Value& out, std::string* skippedType) {
    const WriteLock storageLock(m_storageLock);
    const std::shared_ptr<const LocalStorage> storage = OpenDocument(*this, document, SystemError::Report);
    if (!storage) return false;
    ReadLock documentLock(storage->GetLock());
    const SelectedPages selected = storage->Index().Select(options.pages);
    if (selected.error != ErrorCode::Success) return Fail(selected.error);

    const std::vector<std::string>& uids = selected.uids;
    std::vector<const StoragePageInfo*> pages;
    for (const std::string& uid : uids) {
        pages.push_back(FindImagePage(storage->Index(), uid, skippedType));
    }

    Progress progress(*this, uids.size());
    std::vector<CCachedImagePtr> images(uids.size());
    std::atomic<bool> outOfMemory = false;
    const auto take = [&](size_t i, CCachedImagePtr image) {
        images[i] = std::move(image);
        if (!images[i]) LogDebug("Get cached image %s failed, skip.", uids[i].c_str());
        if (images[i] && IsRefusedByMemoryLimit(images[i]->GetBitsSize())) outOfMemory = true;
        if (!outOfMemory) progress.PageDone();
        return !outOfMemory;
    };

    std::vector<bool> rendered(uids.size());
    if (IsCheckLevel(options.integrityCheckLevel)) {
        rendered = RenderPdfPages(*this, *storage, uids, pages, [&](size_t i, GlobalBlock dib) {
            return !outOfMemory && take(i, TakeDib(m_cache, std::move(dib), uids[i]));
        });
    }
    if (!outOfMemory) {
        ForEachPage(uids.size(), options.maxThreads, [&](size_t i) {
            LogDebug("handle %zu.", i);
            if (!pages[i] || rendered[i]) return true;
            return take(i, LoadPage(m_cache, *storage, uids[i], *pages[i], options.integrityCheckLevel));
        });
    }
    documentLock.reset();

    if (outOfMemory) images.clear();
    std::erase(images, nullptr);
    if (!AddLoadedImages(images, out)) return false;
    return outOfMemory ? Fail(ErrorCode::MemoryLimitExceeded) : Succeed();
}

void CMultiImageTWAIN::ConvertPdfPagesToDIBs(std::span<const ByteView> pdfs,
                                             const std::function<void(size_t, GlobalBlock)>& take) {
    for (size_t i = 0; i < pdfs.size(); ++i) {
        take(i, ConvertToDIB(pdfs[i]));
    }
}

// One event announces them all. Its "count" is the number added, not the length of the list.
bool CMultiImageTWAIN::AddLoadedImages(std::span<const CCachedImagePtr> images, Json::Value& out) {
    int32_t count = 0;
    Json::Value event = BuildImagesEvent(m_ifAppendImage ? ImageChange::Appended : ImageChange::Inserted, 0);
    Json::Value mapping(Json::arrayValue);
    bool placedAll = true;
    for (const CCachedImagePtr& image : images) {
        const BITMAPINFOHEADER header = image->GetImageHeader();
        const std::optional<Placement> placement = PlaceImage(image);
        if (!placement) {
            placedAll = false;
            break;
        }
        ++count;
        const int32_t number = placement->addition.current;
        AddImageInfoJson(event, number, image->Uid(), image->OrgUid(), &header);
        SetCurImageIdJson(event, number);

        Json::Value& entry = mapping.append(Json::objectValue);
        entry["oriImageId"] = image->OrgUid();
        entry["newImageId"] = image->Uid();
    }

    OnOperateStatus("", 100);
    out["mapImageIds"] = std::move(mapping);
    SetCountJson(out, count);
    SetCountJson(event, count);
    {
        const ReadLock lock(m_listLock);
        SetCurImageIdJson(out, NumberAt(m_currentIndex));
    }
    if (count > 0) OnBitmapChangedEx(SerializeJson(event));
    return placedAll;
}

std::optional<StoragePage> CMultiImageTWAIN::LoadStoragePage(const DocumentAccess& document, const std::string& page,
                                                             bool byUid) {
    const WriteLock storageLock(m_storageLock);
    const std::shared_ptr<const LocalStorage> storage = OpenDocument(*this, document);
    if (!storage) return std::nullopt;
    const ReadLock documentLock(storage->GetLock());
    const StorageIndex& index = storage->Index();

    const std::optional<size_t> position = index.PositionOf(page);
    if (!byUid && !position) {
        SetErrorCode(ErrorCode::InvalidIndex);
        return std::nullopt;
    }
    const std::string& uid = byUid ? page : index.imageOrders[*position];
    const StoragePageInfo* info = index.FindPage(uid);
    if (!info) {
        SetErrorCode(ErrorCode::ValueOutOfRange);
        return std::nullopt;
    }

    GlobalBlock data = ReadUncompressed(*this, *storage, uid, *info);
    if (!data) return std::nullopt;
    return StoragePage{.data = std::move(data), .type = info->type, .metadata = index.metadata};
}
