// Removing, reordering and replacing the images of the list, and announcing it.
//
// Records that leave the list are carried out of the lock's scope: letting go of them frees pages and deletes files.
#include <algorithm>
#include <numeric>
#include <utility>

#include "foundation/json.h"
#include "imagestore/image_list.h"
#include "imagestore/image_side_data.h"
#include "imagestore/image_slots.h"

// Every image that leaves the list leaves through here.
CCachedImagePtr CMultiImageTWAIN::FreeImageSlot(int32_t index) {
    // The caller holds the write lock, and should keep the returned record until it has let go of
    // the lock.
    CCachedImagePtr image = m_slots->Remove(index);
    m_sideData->Release(image->Id());
    // The current index keeps its position, not its image. With four images and current 1,
    // removing index 0 leaves it at 1, now the image that was at 2. It only moves when it would
    // pass the end, and becomes -1 when the list empties.
    m_currentIndex = std::min(m_currentIndex, m_slots->Count() - 1);
    return image;
}

// Gives the images in list order.
std::vector<CCachedImagePtr> CMultiImageTWAIN::FreeSlotsFrom(int32_t index) {
    // An index at or past the end gives an empty vector.
    std::vector<CCachedImagePtr> images(std::max(m_slots->Count() - index, 0));
    // Works from the back, so that no removal has later slots to renumber. Of five images with
    // `index` 3, it frees 4 and then 3, and filling the vector backwards restores the order 3, 4.
    for (auto image = images.rbegin(); image != images.rend(); ++image) {
        *image = FreeImageSlot(m_slots->Count() - 1);
    }
    return images;
}

// Reads the current index and the count, so it is called under the lock, and after the change that
// it describes.
BitmapChange CMultiImageTWAIN::DescribeChange(ImageChange type, std::vector<int32_t> numbers) const {
    return {
        .type = type, .numbers = std::move(numbers), .current = NumberAt(m_currentIndex), .count = m_slots->Count()};
}

// The event's entries do not always name images the way `change.numbers` does: pages rely on each as it is.
void CMultiImageTWAIN::Announce(const BitmapChange& change, std::span<const int32_t> entryIds, std::string_view uid) {
    // Two notices go out for one change: the plain one first, then the JSON event. Callers release
    // the list's lock before they come here.
    OnBitmapChanged(change);

    const bool withHeader = change.type != ImageChange::Removed && change.type != ImageChange::Reordered;
    Json::Value event = BuildImagesEvent(change.type, change.count);
    SetCurImageIdJson(event, change.current);
    for (const int32_t id : entryIds) {
        AddImageInfoJson(event, id, uid, {}, withHeader ? &change.header : nullptr);
    }
    OnBitmapChangedEx(SerializeJson(event));
}

bool CMultiImageTWAIN::RemoveImage(int32_t number, bool notify) {
    WriteLock lock(m_listLock);
    const int32_t index = IndexOfNumber(number);
    if (index == kNoImage) return Fail(ErrorCode::InvalidIndex);
    const CCachedImagePtr removed = FreeImageSlot(index);
    // `number` is the one that the image had before it went; the current number and the count are
    // those after the removal.
    const BitmapChange change = DescribeChange(ImageChange::Removed, {number});
    lock.reset();

    if (notify) {
        AnnounceBuffer(BufferChange::BeforeEvent);
        Announce(change, change.numbers);
        AnnounceBuffer(BufferChange::Content);
    }
    return Succeed();
}

void CMultiImageTWAIN::RemoveAllImages() {
    ClearError();
    WriteLock lock(m_listLock);
    const std::vector<CCachedImagePtr> removed = FreeSlotsFrom(0);
    // Also deletes the source files that no image names, which freeing the slots does not reach.
    // It runs even when the list was already empty, in which case nothing is announced.
    m_sideData->Clear();
    const BitmapChange change = DescribeChange(ImageChange::Removed, {kNoImage});
    lock.reset();

    if (removed.empty()) return;
    AnnounceBuffer(BufferChange::BeforeEvent);
    Announce(change, {});
    AnnounceBuffer(BufferChange::Content);
}

GlobalBlock CMultiImageTWAIN::DetachImage(int32_t number) {
    const CCachedImagePtr image = GetImage(number);
    if (!image) return {};
    GlobalBlock dib = image->Detach();
    if (!dib) {
        SetErrorCode(ErrorCode::InvalidValue);
        return {};
    }

    const WriteLock lock(m_listLock);
    // Looked up again by id, because the list was not locked during Detach: the image may have
    // moved or gone. The record that FreeImageSlot returns can be dropped at once, as `image`
    // still holds it until after the lock is released.
    if (const int32_t index = m_slots->IndexOfId(image->Id()); index != kNoImage) FreeImageSlot(index);
    return dib;
}

bool CMultiImageTWAIN::MoveImage(int32_t fromIndex, int32_t toIndex) {
    WriteLock lock(m_listLock);
    if (!m_slots->Contains(fromIndex) || !m_slots->Contains(toIndex)) return Fail(ErrorCode::InvalidIndex);
    // The current image is followed by its id, since the move can shift its index. In A B C with A
    // current, moving 0 to 2 makes the current index 2.
    const int32_t currentId = GetCurrentImageId();
    m_slots->Move(fromIndex, toIndex);
    m_currentIndex = m_slots->IndexOfId(currentId);
    const BitmapChange change{ImageChange::Reordered, {fromIndex}, m_currentIndex, m_slots->Count()};
    lock.reset();

    OnBitmapChanged(change);
    AnnounceBuffer(BufferChange::Content);
    return Succeed();
}

bool CMultiImageTWAIN::SwitchImage(int32_t indexA, int32_t indexB) {
    WriteLock lock(m_listLock);
    if (!m_slots->Contains(indexA) || !m_slots->Contains(indexB)) return Fail(ErrorCode::InvalidIndex);
    const int32_t currentId = GetCurrentImageId();
    m_slots->Swap(indexA, indexB);
    m_currentIndex = m_slots->IndexOfId(currentId);
    const BitmapChange change{ImageChange::Reordered, {indexA, indexB}, m_currentIndex, m_slots->Count()};
    lock.reset();

    // Swapping an image with itself succeeds without a change notice, but the buffer's content is
    // still announced.
    if (indexA != indexB) OnBitmapChanged(change);
    AnnounceBuffer(BufferChange::Content);
    return Succeed();
}

bool CMultiImageTWAIN::SetCurrentImage(int32_t index) {
    WriteLock lock(m_listLock);
    if (!m_slots->Contains(index)) return Fail(ErrorCode::InvalidIndex);
    const int32_t previousId = GetCurrentImageId();
    const int32_t previousIndex = std::exchange(m_currentIndex, index);
    // The change carries the previous index, while the event's entry below carries the previous
    // image's id. Both are taken before or as the index is replaced.
    const BitmapChange change = DescribeChange(ImageChange::Reordered, {previousIndex});
    lock.reset();

    if (index != previousIndex) {
        AnnounceBuffer(BufferChange::BeforeEvent);
        Announce(change, {&previousId, 1});
    }
    return Succeed();
}

bool CMultiImageTWAIN::SetMaxImagesInBuffer(int32_t capacity) {
    if (capacity < 1 || capacity > kMaxImagesInBuffer) return Fail(ErrorCode::ValueOutOfRange);

    WriteLock lock(m_listLock);
    m_maxImagesInBuffer = capacity;
    // Worked out before the slots go, because FreeImageSlot pulls the current index back below
    // `capacity`.
    const bool currentMoves = m_currentIndex >= capacity;
    const std::vector<CCachedImagePtr> removed = FreeSlotsFrom(capacity);
    // Only sized here; the numbers are filled in after the lock is released. With five images and
    // a capacity of 3, they become 3 and 4, the places that the images had before.
    BitmapChange change = DescribeChange(ImageChange::Removed, std::vector<int32_t>(removed.size()));
    lock.reset();

    if (!removed.empty()) {
        std::iota(change.numbers.begin(), change.numbers.end(), capacity);
        std::vector<int32_t> ids(removed.size());
        std::ranges::transform(removed, ids.begin(), &CCachedImage::Id);
        AnnounceBuffer(BufferChange::BeforeEvent);
        Announce(change, ids);
    }
    if (currentMoves) AnnounceBuffer(BufferChange::BeforeEvent);
    return Succeed();
}

bool CMultiImageTWAIN::ReplaceImage(int32_t number, GlobalBlock dib) {
    const CCachedImagePtr image = GetCachedImage(number);
    if (!image) return Fail(ErrorCode::InvalidIndex);
    // The record is updated without this method holding the list's lock, which it takes only to
    // read the current index and the count. The header is read after the update, so it describes
    // the new image.
    if (!image->UpdateImage(std::move(dib))) return Fail(ErrorCode::InvalidValue);
    const BITMAPINFOHEADER header = image->GetImageHeader();

    // In either mode this event names the image by its id and the current one by its index.
    ReadLock lock(m_listLock);
    const BitmapChange change{ImageChange::Changed, {image->Id()}, m_currentIndex, m_slots->Count(), header};
    lock.reset();
    Announce(change, change.numbers);
    return Succeed();
}

void CMultiImageTWAIN::OnImageChanged(int32_t number) {
    AnnounceBuffer(BufferChange::Content);
    ReadLock lock(m_listLock);
    // Unlike in ReplaceImage, the image and the current one are named by number here, and the
    // event's entry takes that number as well.
    BitmapChange change = DescribeChange(ImageChange::Changed, {number});
    lock.reset();
    change.header = GetImageHeader(number);
    Announce(change, change.numbers);
}
