/*
 * Finds images by number and answers questions about the list's state. A number goes through
 * IndexOfNumber, which reads it as an id or a position depending on the mode, and ImageOfNumber
 * then fetches the record. These private helpers take no lock, so their callers hold m_listLock.
 * Methods that need an image's data copy its shared pointer out and release the list lock first,
 * because a record's lock comes before the list lock in the lock order.
 */
#include "imagestore/image_list.h"

#include "foundation/folders.h"
#include "foundation/identifiers.h"
#include "foundation/paths.h"
#include "imagestore/image_cache.h"
#include "imagestore/image_side_data.h"
#include "imagestore/image_slots.h"
#include "imagestore/memory_collector.h"
#include "service/settings.h"

// The cache gets the address of a list that is still being built, and its constructor only stores
// it.
CMultiImageTWAIN::CMultiImageTWAIN()
    : m_cache(std::make_shared<CImageCache>(*this)),
      m_slots(std::make_unique<ImageSlots>()),
      m_sideData(std::make_unique<ImageSideData>()),
      m_collector(std::make_unique<MemoryCollector>([this](Collection kind) { CollectMemoryInner(kind); })) {}

CMultiImageTWAIN::~CMultiImageTWAIN() {
    // The collector's callback works on this list, so it has to end while the members still exist.
    StopCollector();
    // Records held elsewhere can outlive the list and share its cache; from here on they find a
    // null owner instead of a dangling pointer.
    m_cache->ForgetOwner();
}

// With the ids 7, 9 and 12 listed, the number 9 gives position 1 in id mode and kNoImage in index
// mode.
int32_t CMultiImageTWAIN::IndexOfNumber(int32_t number) const {
    if (m_imageIdMode) return m_slots->IndexOfId(number);
    return m_slots->Contains(number) ? number : kNoImage;
}

int32_t CMultiImageTWAIN::NumberAt(int32_t index) const {
    // An index outside the list, such as m_currentIndex while the list is empty, gives kNoImage.
    if (!m_slots->Contains(index)) return kNoImage;
    return m_imageIdMode ? (*m_slots)[index]->Id() : index;
}

CCachedImagePtr CMultiImageTWAIN::ImageOfNumber(int32_t number) const {
    const int32_t index = IndexOfNumber(number);
    return index == kNoImage ? nullptr : (*m_slots)[index];
}

CCachedImagePtr CMultiImageTWAIN::GetCachedImage(int32_t number) const {
    const ReadLock lock(m_listLock);
    return ImageOfNumber(number);
}

CCachedImagePtr CMultiImageTWAIN::GetImage(int32_t number) {
    ReadLock lock(m_listLock);
    CCachedImagePtr image = ImageOfNumber(number);
    // Read under the same lock as the lookup, so that the error describes the list that the lookup
    // saw.
    const bool listIsEmpty = m_slots->Count() == 0;
    // The shared pointer keeps the image alive from here on, even if another thread removes it
    // from the list.
    lock.reset();

    if (image) {
        ClearError();
    } else {
        // An id that is not listed is a bad id, however many images there are.
        const bool isId = m_imageIdMode && number >= 0;
        // In an empty list the number 5 gives InvalidIndex in id mode but NoImage in index mode,
        // and -1 gives NoImage in both.
        SetErrorCode(listIsEmpty && !isId ? ErrorCode::NoImage : ErrorCode::InvalidIndex);
    }
    return image;
}

bool CMultiImageTWAIN::IsValidImageIndex(int32_t number) {
    ReadLock lock(m_listLock);
    // Success leaves an earlier error code in place, unlike GetImage, which clears it.
    if (IndexOfNumber(number) != kNoImage) return true;
    const bool listIsEmpty = m_slots->Count() == 0;
    lock.reset();
    return Fail(listIsEmpty ? ErrorCode::NoImage : ErrorCode::InvalidIndex);
}

int32_t CMultiImageTWAIN::IndexFromImageId(int32_t number) const {
    const ReadLock lock(m_listLock);
    return m_imageIdMode ? m_slots->IndexOfId(number) : number;
}

// Takes an id in either mode, whereas IndexFromImageId takes a number and looks it up only in id
// mode.
int32_t CMultiImageTWAIN::IndexOfImageId(int32_t id) {
    const ReadLock lock(m_listLock);
    const int32_t index = m_slots->IndexOfId(id);
    SetErrorCode(index == kNoImage ? ErrorCode::ValueOutOfRange : ErrorCode::Success);
    return index;
}

// The result is an id in index mode too, so there it has to go through IndexOfImageId before it
// can serve as a number.
int32_t CMultiImageTWAIN::FindImageIdByUid(const std::string& uid) {
    const ReadLock lock(m_listLock);
    const int32_t id = m_slots->IdOfUid(uid);
    SetErrorCode(id == kNoImage ? ErrorCode::ValueOutOfRange : ErrorCode::Success);
    return id;
}

std::vector<int32_t> CMultiImageTWAIN::GetImageIdList() const {
    const ReadLock lock(m_listLock);
    std::vector<int32_t> numbers(m_slots->Count());
    for (int32_t index = 0; index < m_slots->Count(); ++index) {
        numbers[index] = NumberAt(index);
    }
    return numbers;
}

std::string CMultiImageTWAIN::JoinImageIds() const {
    std::string text;
    for (const int32_t number : GetImageIdList()) {
        if (!text.empty()) text += ',';
        text += std::to_string(number);
    }
    return text;
}

ImageListState CMultiImageTWAIN::GetImageListState() const {
    const ReadLock lock(m_listLock);
    // JoinImageIds takes the read lock again on this thread, so m_listLock has to allow nested
    // reads. The outer lock keeps the numbers, the count and the current image from one and the
    // same state.
    return {.numbers = JoinImageIds(), .count = m_slots->Count(), .current = NumberAt(m_currentIndex)};
}

// Gives the record's id in either mode, while the `current` of GetImageListState follows the mode.
int32_t CMultiImageTWAIN::GetCurrentImageId() const {
    const ReadLock lock(m_listLock);
    return m_currentIndex == kNoImage ? 0 : (*m_slots)[m_currentIndex]->Id();
}

int32_t CMultiImageTWAIN::GetCurrentImageIndex() {
    ClearError();
    const ReadLock lock(m_listLock);
    return m_currentIndex;
}

int32_t CMultiImageTWAIN::GetImageCount() {
    ClearError();
    const ReadLock lock(m_listLock);
    return m_slots->Count();
}

int32_t CMultiImageTWAIN::GetMaxImagesInBuffer() {
    ClearError();
    const ReadLock lock(m_listLock);
    return m_maxImagesInBuffer;
}

BITMAPINFOHEADER CMultiImageTWAIN::GetImageHeader(int32_t number) {
    const CCachedImagePtr image = GetImage(number);
    return image ? image->GetImageHeader() : BITMAPINFOHEADER{};
}

GlobalBlock CMultiImageTWAIN::CloneImageData(int32_t number) {
    const CCachedImagePtr image = GetCachedImage(number);
    // Success is recorded before Clone runs, so that the check after it can tell a failure that
    // Clone has explained from a silent one, which becomes LowMemory.
    SetErrorCode(image ? ErrorCode::Success : ErrorCode::InvalidIndex);
    if (!image) return {};
    GlobalBlock copy = image->Clone();  // an unreadable cache file records its own error
    if (!copy && GetErrorCode() == ErrorCode::Success) SetErrorCode(ErrorCode::LowMemory);
    return copy;
}

SharedDib CMultiImageTWAIN::GetCurrentDibData(int32_t number) {
    const CCachedImagePtr image = GetImage(number);
    return image ? image->GetImageForRead(PendingEdit::Keep) : nullptr;
}

// The reference leads into the cache object and no lock guards the string, which is why the folder
// must be set before the list is shared.
const std::string& CMultiImageTWAIN::GetCacheFolder() const {
    return m_cache->Folder();
}

void CMultiImageTWAIN::SetImageCacheFolder(const std::string& folder) {
    m_cache->SetFolder(folder);
}

// What this accepts is written with the service's rights, so a path that only mentions the folder does not pass.
bool CMultiImageTWAIN::IsPathInCacheFolder(std::string_view path) const {
    return IsInsideFolder(path, GetCacheFolder());
}

// Only makes up a name and creates no file; the new UUID keeps callers on different threads from
// getting the same path.
std::string CMultiImageTWAIN::MakeCacheTempPath() const {
    return GetCacheFolder() + NewUuidString();
}

bool CMultiImageTWAIN::CheckCacheFolder(const std::string& path, int64_t bytes, bool notify) {
    if (HasDiskSpaceFor(path.empty() ? GetCacheFolder() : path, bytes, GetDiskReserveBytes())) return true;
    if (notify) OnDiskExceedLimit();
    return false;
}
