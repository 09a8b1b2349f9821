// The one road by which new images enter the list.
#include <algorithm>
#include <new>
#include <utility>

#include "imagestore/image_cache.h"
#include "imagestore/image_list.h"
#include "imagestore/image_slots.h"
#include "imaging/dib.h"

int32_t CMultiImageTWAIN::OnBitmapAcquired(SNewImage image) {
    // A compressed memory transfer of a session that scans in its own process delivers a file's bytes, kept as they
    // came. A worker decodes its own, and the service takes only DIBs from it.
    const NewImageData data = DibView::Of(image.data) ? NewImageData::Dib : NewImageData::Opaque;
    const std::optional<AddedImage> added = AddImage(std::move(image), data);
    return added ? added->number : kNoImage;
}

std::optional<AddedImage> CMultiImageTWAIN::AddImage(SNewImage image, NewImageData data) {
    if (!OnBeforeAddImage(image)) return AddedImage();
    if (!PrepareNewImage(image, data)) return std::nullopt;
    try {
        return CreateCachedImage(std::move(image));
    } catch (const std::bad_alloc&) {
        SetErrorCode(ErrorCode::LowMemory, ERROR_NOT_ENOUGH_MEMORY);
        return std::nullopt;
    }
}

bool CMultiImageTWAIN::PrepareNewImage(SNewImage& image, NewImageData data) {
    if (image.data.empty()) return Fail(ErrorCode::ValueOutOfRange);
    if (data == NewImageData::Opaque) return true;

    if (const uint64_t need = GetDibBitsSize(GetDibHeader(image.data)); need > 0) {
        if (IsRefusedByMemoryLimit(need)) return Fail(ErrorCode::MemoryLimitExceeded);
        if (m_limitMode == MemoryLimitMode::CacheFiles && IsMemoryExceeded(need)) CollectMemory(Collection::Normal);
        if (!PreprocessNewImage(image.data, image.flags)) return false;
    }
    return ConvertTo24BitBmp(image.data);
}

std::optional<AddedImage> CMultiImageTWAIN::CreateCachedImage(SNewImage image) {
    const auto record = std::make_shared<CCachedImage>(m_cache, std::move(image.data));
    const BITMAPINFOHEADER header = record->GetImageHeader();
    const SharedDib stored = record->GetStoredData();
    m_cache->ReleaseIfOverLimit(*record);

    std::optional<Placement> placed = PlaceImage(record);
    if (!placed) return std::nullopt;
    Placement& placement = *placed;
    if (placement.removal) {
        AnnounceBuffer(BufferChange::BeforeEvent);
        Announce(*placement.removal, placement.removal->numbers);
    }
    BitmapChange& addition = placement.addition;
    addition.header = header;
    addition.sourceKind = image.sourceKind;
    AnnounceBuffer(BufferChange::BeforeEvent);
    Announce(addition, addition.numbers, m_imageIdMode ? std::string_view(record->Uid()) : std::string_view());

    ClearError();
    OnBufferChanged(stored.get(), BufferChange::Content, image.sourceKind);
    // The list may have changed since it was placed: its number is as it was then, and its id its own.
    return AddedImage{.number = addition.current, .id = record->Id()};
}

std::optional<CMultiImageTWAIN::Placement> CMultiImageTWAIN::PlaceImage(CCachedImagePtr image) {
    const WriteLock lock(m_listLock);
    if (m_closedToNewImages) {
        SetErrorCode(ErrorCode::UserCancelled);
        return std::nullopt;
    }
    const bool append = m_ifAppendImage;
    const int32_t count = m_slots->Count();
    const bool full = count >= m_maxImagesInBuffer;

    // Appending goes round a full list as a ring, over the image after the current one. Inserting pushes the last
    // image out.
    const int32_t appendAt = full ? (m_currentIndex + 1) % count : count;
    const int32_t index = append ? appendAt : std::max(m_currentIndex, 0);
    const int32_t droppedIndex = append ? appendAt : count - 1;

    Placement placement;
    if (full) placement.removal = DescribeChange(ImageChange::Removed, {NumberAt(droppedIndex)});
    m_slots->Insert(index, std::move(image));  // first, for it may fail; what is to be dropped has moved up by one
    if (full) placement.dropped = FreeImageSlot(droppedIndex + 1);
    m_currentIndex = index;
    placement.addition = DescribeChange(append ? ImageChange::Appended : ImageChange::Inserted, {NumberAt(index)});
    return placement;
}

void CMultiImageTWAIN::CloseToNewImages() {
    const WriteLock lock(m_listLock);
    m_closedToNewImages = true;
}

void CMultiImageTWAIN::ReopenToNewImages() {
    const WriteLock lock(m_listLock);
    m_closedToNewImages = false;
}
