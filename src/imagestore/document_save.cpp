// Saving images of the list as pages of a document. A page has its image's uid, and is rewritten only when the image
// has changed since.
#include <algorithm>
#include <atomic>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "foundation/log.h"
#include "imagestore/document_work.h"
#include "imagestore/image_list.h"

namespace {

struct WorkItem {
    CCachedImagePtr image;
    int32_t number = kNoImage;
    std::optional<StoragePageInfo> written;
    PageFailure failure;
    bool done = false;  // written, or up to date
};

// An image that is listed twice has one item.
class SaveJob {
public:
    void Add(CCachedImagePtr image, int32_t number) {
        const auto [item, isNew] = m_itemOfImage.try_emplace(image->Id(), m_items.size());
        if (isNew) m_items.push_back({std::move(image), number});
        m_order.push_back(item->second);
    }

    std::vector<WorkItem>& Items() { return m_items; }

    // In the order asked for, up to the first one that is not done.
    std::vector<std::string> SavedUids() const {
        std::vector<std::string> uids;
        for (const size_t item : m_order) {
            if (!m_items[item].done) break;
            uids.push_back(m_items[item].image->Uid());
        }
        return uids;
    }

    PageFailure FirstFailure() const {
        const auto failed = std::ranges::find_if(m_items, [](const WorkItem& item) { return bool(item.failure); });
        return failed == m_items.end() ? PageFailure() : failed->failure;
    }

private:
    std::vector<WorkItem> m_items;
    std::vector<size_t> m_order;
    std::unordered_map<int32_t, size_t> m_itemOfImage;
};

PageFailure SavePage(LocalStorage& storage, WorkItem& item) {
    const std::string& uid = item.image->Uid();
    const auto stored = storage.Index().imageInfos.find(uid);
    const bool hasPage = stored != storage.Index().imageInfos.end() && storage.StoragePageExists(uid);

    std::optional<CompressedImage> image = item.image->GetCompressed(hasPage ? stored->second.timestamp : kNoTimestamp);
    if (!image) {
        LogDebug("Image %d(%s) not changed, skip cache.", item.number, uid.c_str());
        return {};
    }
    if (!image->frame) {
        LogDebug("Get compressed image %d(%s) failed, skip cache.", item.number, uid.c_str());
        return {ErrorCode::GeneralFailure};
    }

    StoragePageInfo page{.type = std::string(kDibPageType),
                         .compressType = 1,
                         .encryptType = hasPage ? stored->second.encryptType : 1,
                         .timestamp = image->timestamp,
                         .header = image->header};
    if (!storage.WriteStoragePage(uid, page, std::move(image->frame))) {
        return {ErrorCode::GeneralFailure, static_cast<int32_t>(::GetLastError())};
    }
    item.written = std::move(page);
    return {};
}

// A new order that is incomplete must not replace the old one: the pages that it lacks would be deleted.
void AppendUnlistedPages(StorageIndex& index, const std::vector<std::string>& uids) {
    std::unordered_set<std::string> listed(index.imageOrders.begin(), index.imageOrders.end());
    for (const std::string& uid : uids) {
        if (listed.insert(uid).second) index.imageOrders.push_back(uid);
    }
}

StorageIndex IndexAfter(SaveJob& job, StorageIndex index, const SaveToStorageOptions& options) {
    for (const WorkItem& item : job.Items()) {
        if (item.written) index.imageInfos[item.image->Uid()] = *item.written;
    }
    if (!options.replaceOrder) {
        index.InsertPages(options.insertIndex, job.SavedUids());
    } else if (job.FirstFailure()) {
        AppendUnlistedPages(index, job.SavedUids());
    } else {
        index.imageOrders = job.SavedUids();
    }
    return index;
}

}  // namespace

bool CMultiImageTWAIN::SaveImagesToStorage(const DocumentAccess& document, std::span<const int32_t> numbers,
                                           const SaveToStorageOptions& options, Json::Value& out) {
    MakeRoomForPages(*this);
    const WriteLock storageLock(m_storageLock);

    SaveJob job;
    for (const ReadLock listLock(m_listLock); const int32_t number : numbers) {
        CCachedImagePtr image = ImageOfNumber(number);
        if (!image) return Fail(ErrorCode::InvalidIndex);
        job.Add(std::move(image), number);
    }

    const ChangingDocument storage = OpenDocumentToChange(*this, document, SystemError::Report);
    if (!storage) return false;
    const WriteLock documentLock(storage->GetLock());
    if (!options.replaceOrder && HasARawPage(storage->Index())) return Fail(ErrorCode::FormatNotSupported);

    // Asking about the disk takes far longer than passing over a page that is up to date, which uses no room.
    std::atomic<bool> hasRoom = false;
    ForEachPage(job.Items().size(), options.maxThreads, [&](size_t position) {
        WorkItem& item = job.Items()[position];
        if (!hasRoom) item.failure = CheckDiskSpace(*this);
        if (!item.failure) item.failure = SavePage(*storage, item);
        item.done = !item.failure;
        hasRoom = item.done && !item.written;
        return item.done;
    });
    return FinishChange(*this, *storage, IndexAfter(job, storage->Index(), options), job.FirstFailure(), out);
}
