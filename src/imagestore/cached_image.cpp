#include "imagestore/cached_image.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <utility>

#include "foundation/clock.h"
#include "foundation/files.h"
#include "foundation/identifiers.h"
#include "foundation/log.h"
#include "foundation/paths.h"
#include "imagestore/image_cache.h"
#include "imagestore/image_list.h"
#include "imagestore/page_file.h"
#include "imaging/dib.h"
#include "imaging/image.h"

namespace {

// A box is never smaller than this, and an image with a side this short is shown as it is.
constexpr int32_t kSmallestDisplaySide = 150;

std::atomic<int32_t> g_nextImageId = 1;

bool IsDib(const BITMAPINFOHEADER& header) {
    return header.biSize != 0;
}

// Enough of an address to tell blocks apart in the log.
unsigned Tag(const std::shared_ptr<GlobalBlock>& block) {
    return block ? static_cast<unsigned>(reinterpret_cast<uintptr_t>(block->data())) : 0;
}

struct DisplaySides {
    int64_t width = 0;
    int64_t height = 0;
};

// The box's side that binds is taken as it is, and the other side keeps the aspect, cut to whole pixels but never
// below one: worked out on whole numbers, so that no rounding of a scale takes a pixel off the side asked for. Nothing
// when the image fits the box.
std::optional<DisplaySides> SidesForDisplay(int64_t width, int64_t height, int32_t maxWidth, int32_t maxHeight) {
    if (maxWidth == kNoSizeLimit && maxHeight == kNoSizeLimit) return std::nullopt;
    const bool both = maxWidth != kNoSizeLimit && maxHeight != kNoSizeLimit;
    const int64_t boxWidth = both ? std::max(maxWidth, kSmallestDisplaySide) : maxWidth;
    const int64_t boxHeight = both ? std::max(maxHeight, kSmallestDisplaySide) : maxHeight;
    // boxWidth / width against boxHeight / height, crosswise.
    const bool widthBinds = maxHeight == kNoSizeLimit || (both && boxWidth * height <= boxHeight * width);
    const auto other = [](int64_t side, int64_t box, int64_t bindingSide) {
        return std::max<int64_t>(1, side * box / bindingSide);
    };
    if (widthBinds) {
        if (boxWidth >= width) return std::nullopt;
        return DisplaySides{boxWidth, other(height, boxWidth, width)};
    }
    if (boxHeight >= height) return std::nullopt;
    return DisplaySides{other(width, boxHeight, height), boxHeight};
}

SharedDib ShrinkForDisplay(SharedDib source, int32_t maxWidth, int32_t maxHeight) {
    const std::optional<DibView> dib = DibView::Of(*source);
    if (!dib) return nullptr;
    if (std::min(dib->Width(), dib->Height()) <= kSmallestDisplaySide) return source;
    const std::optional<DisplaySides> sides = SidesForDisplay(dib->Width(), dib->Height(), maxWidth, maxHeight);
    if (!sides) return source;

    CImage image(CImage::ReadOnly{*source});
    if (!image.Resample(static_cast<int>(sides->width), static_cast<int>(sides->height), ResampleMode::AreaAverage)) {
        return nullptr;
    }
    GlobalBlock shrunk = image.Detach();
    return shrunk ? std::make_shared<GlobalBlock>(std::move(shrunk)) : nullptr;
}

}  // namespace

BITMAPINFOHEADER GetDibHeader(GlobalBlock& dib) {
    const std::optional<MutableDibView> view = MutableDibView::Of(dib);
    if (!view) return {};
    view->WriteHeader();
    return view->Header();
}

uint64_t GetDibBitsSize(const BITMAPINFOHEADER& header) {
    if (!IsDib(header)) return 0;
    const uint64_t stride = DibStride(header.biWidth, header.biBitCount);
    return stride * std::abs(int64_t{header.biHeight});
}

// Every `format` starts with the image's id, uid and number of holders.
template <class... Values>
void CCachedImage::Trace(const char* format, Values... values) const {
    LogDebug(format, m_id, m_uid.c_str(), static_cast<int>(weak_from_this().use_count()), values...);
}

CCachedImage::CCachedImage(std::shared_ptr<CImageCache> cache, GlobalBlock data, std::string orgUid)
    : m_cache(std::move(cache)),
      m_id(g_nextImageId++),
      m_uid(GenerateUid()),
      m_orgUid(std::move(orgUid)),
      m_path(m_cache->Folder() + m_uid + ".bin"),
      m_timestamp(UnixTimeMs()) {
    const BITMAPINFOHEADER header = GetDibHeader(data);
    if (data) SetOriginal(std::make_shared<GlobalBlock>(std::move(data)), header);
    Trace("CCachedImage::CCachedImage [%d-%s-%d-%s] %x-%lld.", m_orgUid.c_str(), Tag(m_org), Timestamp());
}

CCachedImage::~CCachedImage() {
    LogDebug("CCachedImage::~CCachedImage 1 org-%x id=%d uid=%s ref=%d.", Tag(m_org), m_id, m_uid.c_str(), 0);
    DeleteCacheFile();
}

CCachedImagePtr CCachedImage::CreateFromCompressed(const std::shared_ptr<CImageCache>& cache,
                                                   const std::string& pagePath, const PageKey& key,
                                                   const BITMAPINFOHEADER& header, const std::string& orgUid) {
    auto image = std::make_shared<CCachedImage>(cache, GlobalBlock(), orgUid);
    if (!cache->CanWriteCacheFiles()) {
        LogDebug("not support save to cache and try to decode compressed image later");
    } else if (!::CopyFileW(ToWidePath(pagePath).c_str(), ToWidePath(image->m_path).c_str(), /*failIfExists=*/TRUE)) {
        LogDebug("failed copy to cache and try to decode compressed image later");
    } else {
        LogDebug("copy to cache directly");
        image->m_orgHeader = header;
        image->m_documentKey = key;
        image->m_onDisk = true;
        return image;
    }

    CMultiImageTWAIN* owner = cache->Owner();
    GlobalBlock dib = owner ? owner->ReadCacheFile(pagePath, key) : GlobalBlock();
    const BITMAPINFOHEADER decodedHeader = GetDibHeader(dib);
    if (!IsDib(decodedHeader)) return nullptr;
    image->SetOriginal(std::make_shared<GlobalBlock>(std::move(dib)), decodedHeader);
    return image;
}

BITMAPINFOHEADER CCachedImage::GetImageHeader() const {
    const ReadLock lock(m_lock);
    return m_edited ? m_editedHeader : m_orgHeader;
}

uint64_t CCachedImage::GetBitsSize() const {
    return GetDibBitsSize(GetImageHeader());
}

uint64_t CCachedImage::GetMemorySize() const {
    const ReadLock lock(m_lock);
    return (m_org ? m_org->size() : 0) + (m_edited ? m_edited->size() : 0);
}

bool CCachedImage::IsModified() const {
    const ReadLock lock(m_lock);
    return m_modified || m_edited;
}

SharedDib CCachedImage::GetImageForRead(PendingEdit pendingEdit) {
    const WriteLock lock(m_lock);
    if (m_edited && pendingEdit == PendingEdit::Commit) CommitEdit();
    Block dib = MakeReady();
    Trace(dib ? "[%d-%s-%d] get image for read [%x-%x]." : "[%d-%s-%d] why image is null!", Tag(dib), Tag(m_edited));
    return dib;
}

SharedDib CCachedImage::GetStoredData() const {
    const ReadLock lock(m_lock);
    return m_org;
}

SharedDib CCachedImage::GetImageForDisplay(int32_t maxWidth, int32_t maxHeight) {
    if (SharedDib dib = GetImageForRead(PendingEdit::Keep)) {
        return ShrinkForDisplay(std::move(dib), maxWidth, maxHeight);
    }
    Trace("[%d-%s-%d] why image is null[for display]!");
    return nullptr;
}

GlobalBlock CCachedImage::Clone() {
    const WriteLock lock(m_lock);
    Trace(m_edited ? "[%d-%s-%d] clone edited image %x" : "[%d-%s-%d] clone image %x",
          Tag(m_edited ? m_edited : m_org));
    GlobalBlock copy = CopyCurrent();
    if (!copy && m_isStandIn) return m_org->Clone();
    return copy;
}

GlobalBlock CCachedImage::Detach() {
    const WriteLock lock(m_lock);
    if (m_edited) CommitEdit();
    Trace("[%d-%s-%d] detach image");
    if (m_isStandIn || m_org.use_count() != 1) return CopyCurrent();
    return std::move(*std::exchange(m_org, nullptr));
}

std::optional<CompressedImage> CCachedImage::GetCompressed(int64_t sinceTimestamp) {
    WriteLock lock(m_lock);
    if (sinceTimestamp == m_timestamp) return std::nullopt;

    CompressedImage result{.header = GetImageHeader(), .timestamp = m_timestamp};
    if (m_onDisk && !m_edited) {
        Trace("[%d-%s-%d] load from cache");
        result.frame = LoadDocumentFile(m_path, CacheKey());
        if (result.frame) return result;
    }

    const Block dib = MakeReady();
    CMultiImageTWAIN* owner = m_cache->Owner();
    if (!dib || !owner) {
        Trace("[%d-%s-%d] org image is null and not cached");
        return result;
    }
    Trace(m_edited ? "[%d-%s-%d] compress edit in memory" : "[%d-%s-%d] compress org in memory");
    result.header = GetImageHeader();  // a stand-in has one only now
    lock.reset();
    result.frame = owner->CompressData(*dib);
    return result;
}

void CCachedImage::CommitEdit() {
    Trace("[%d-%s-%d] %lld try to save image", Timestamp());
    const WriteLock lock(m_lock);
    if (!m_edited) return Trace("[%d-%s-%d] image may be saved already");

    SetOriginal(std::exchange(m_edited, nullptr), m_editedHeader);
    m_modified = true;
    m_hasOcr = false;
    NoteChange();
    Trace("[%d-%s-%d] %x-%lld save image done ", Tag(m_org), Timestamp());
}

void CCachedImage::RevertEdit() {
    const WriteLock lock(m_lock);
    if (!m_edited) return;
    Trace("[%d-%s-%d] free edited image %x.", Tag(m_edited));
    m_edited.reset();
    NoteChange();
}

bool CCachedImage::UpdateImage(GlobalBlock dib) {
    const BITMAPINFOHEADER header = GetDibHeader(dib);
    if (!IsDib(header)) return false;
    Block replacement = std::make_shared<GlobalBlock>(std::move(dib));

    const WriteLock lock(m_lock);
    Trace("[%d-%s-%d] update image [%x-%x-%x]", Tag(m_org), Tag(m_edited), Tag(replacement));
    m_edited = std::move(replacement);
    m_editedHeader = header;
    CommitEdit();
    return true;
}

uint64_t CCachedImage::ReleaseOriginal() {
    const WriteLock lock(m_lock, kNoWait);
    if (!lock) {
        Trace("[%d-%s-%d] failed to acquire writer lock");
        return 0;
    }
    if (!m_org || m_isStandIn || !m_cache->CanWriteCacheFiles()) return 0;

    Trace("[%d-%s-%d] encode image start [%x-%x].", Tag(m_org), Tag(m_edited));
    m_onDisk = m_cache->Owner()->WriteCacheFile(*m_org, m_path, CacheKey());
    Trace("[%d-%s-%d] encode image done %d.", int{m_onDisk});
    if (!m_onDisk) return 0;

    Trace("[%d-%s-%d] free org image %x.", Tag(m_org));
    m_decoded = m_org;
    return std::exchange(m_org, nullptr)->size();
}

// The current image as a DIB in memory.
CCachedImage::Block CCachedImage::MakeReady() {
    if (m_edited) return m_edited;
    if (m_org && !m_isStandIn) return m_org;
    if (Block shared = m_decoded.lock()) return shared;

    GlobalBlock dib = DecodeOriginal();
    if (!dib) return nullptr;
    Block decoded = std::make_shared<GlobalBlock>(std::move(dib));
    m_decoded = decoded;
    Trace("[%d-%s-%d] decode image end [%x-%x]", Tag(decoded), Tag(m_edited));
    return decoded;
}

GlobalBlock CCachedImage::DecodeOriginal() {
    CMultiImageTWAIN* owner = m_cache->Owner();
    if (!owner || (!m_isStandIn && !m_onDisk)) return {};

    Trace("[%d-%s-%d] decode image start");
    GlobalBlock dib = m_isStandIn ? owner->TransformForRead(*m_org) : owner->ReadCacheFile(m_path, CacheKey());
    const BITMAPINFOHEADER header = GetDibHeader(dib);
    if (!IsDib(header)) return {};
    m_orgHeader = header;
    return dib;
}

// What was decoded for this call alone is handed over, not copied.
GlobalBlock CCachedImage::CopyCurrent() {
    const Block dib = MakeReady();
    if (!dib) return {};
    return dib.use_count() == 1 ? std::move(*dib) : dib->Clone();
}

void CCachedImage::SetOriginal(Block dib, const BITMAPINFOHEADER& header) {
    m_orgHeader = header;
    m_isStandIn = !IsDib(m_orgHeader);
    m_org = std::move(dib);
    m_decoded.reset();
    DeleteCacheFile();
}

// Documents tell a changed image by its timestamp, so two changes within a millisecond must differ too.
void CCachedImage::NoteChange() {
    m_timestamp = std::max(UnixTimeMs(), m_timestamp + 1);
}

void CCachedImage::DeleteCacheFile() {
    if (!m_onDisk.exchange(false)) return;
    m_documentKey.reset();
    DeleteFileUtf8(m_path);
    LogDebug("delete file %s", m_path.c_str());
}

const PageKey& CCachedImage::CacheKey() const {
    return m_documentKey ? *m_documentKey : m_cache->Key();
}

CCachedImageforEdit::CCachedImageforEdit(CCachedImagePtr image) : m_image(std::move(image)) {
    m_image->m_cache->SetPreviousEdited(m_image);
}

CCachedImageforEdit::~CCachedImageforEdit() {
    if (m_discardAtEnd) m_image->m_edited.reset();
    m_lock.reset();
    // Another thread may have opened another image meanwhile.
    m_image->m_cache->SetPreviousEdited(m_image);
}

GlobalBlock* CCachedImageforEdit::GetImage() {
    CCachedImage& image = *m_image;
    if (!m_lock) m_lock = WriteLock(image.m_lock);
    if (image.m_edited.use_count() == 1) {
        image.Trace("[%d-%s-%d] edit image was ready [%x-%x]", Tag(image.m_org), Tag(image.m_edited));
        return image.m_edited.get();
    }

    // There is no pending edit yet, or a reader still looks at it.
    GlobalBlock copy = image.CopyCurrent();
    if (!copy) return nullptr;
    if (!image.m_edited) m_discardAtEnd = true;
    image.m_editedHeader = GetDibHeader(copy);
    image.m_edited = std::make_shared<GlobalBlock>(std::move(copy));
    image.Trace("[%d-%s-%d] edit image is ready [%x-%x]", Tag(image.m_org), Tag(image.m_edited));
    return image.m_edited.get();
}

SharedDib CCachedImageforEdit::GetSource() {
    if (!m_lock) m_lock = WriteLock(m_image->m_lock);
    return m_image->MakeReady();
}

bool CCachedImageforEdit::UpdateEditedImage() {
    CCachedImage& image = *m_image;
    if (!m_lock || !image.m_edited) return false;
    image.m_editedHeader = GetDibHeader(*image.m_edited);
    image.m_hasOcr = false;
    image.NoteChange();
    m_discardAtEnd = false;
    return true;
}

bool CCachedImageforEdit::UpdateEditedImage(GlobalBlock replacement) {
    if (!IsDib(GetDibHeader(replacement))) return false;
    CCachedImage& image = *m_image;
    if (!m_lock) m_lock = WriteLock(image.m_lock);
    auto edited = std::make_shared<GlobalBlock>(std::move(replacement));
    image.Trace("[%d-%s-%d] update edited image [%x-%x-%x].", Tag(image.m_org), Tag(image.m_edited), Tag(edited));
    image.m_edited = std::move(edited);
    return UpdateEditedImage();
}
