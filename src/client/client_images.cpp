// The image list as a page sees it: its selection, removing images, and questions about one image.
#include <algorithm>

#include "client/twain_client.h"
#include "foundation/json.h"

// ---- The selection ----

int32_t CTwainClient::GetSelectedImagesCount() {
    ClearError();
    const std::scoped_lock lock(m_selectionLock);
    return m_viewer.GetSelectedImagesCount();
}

bool CTwainClient::SetSelectedImagesCount(int32_t count) {
    // The count of images is fetched before the selection's lock is taken, so the two are not
    // nested here.
    const int32_t possible = std::clamp(count, 0, GetImageCount());
    const std::scoped_lock lock(m_selectionLock);
    m_viewer.SetSelectedImagesCount(possible);
    // A count out of range still takes effect at the nearest limit, but the call fails. With 5
    // images, 8 selects 5 and -1 selects none, both with InvalidValue.
    return count == possible || Fail(ErrorCode::InvalidValue);
}

int32_t CTwainClient::GetSelectedImageIndex(int32_t position) {
    ClearError();
    const std::scoped_lock lock(m_selectionLock);
    return m_viewer.GetSelectedImageIndex(position);
}

bool CTwainClient::SetSelectedImageIndex(int32_t position, int32_t number) {
    const std::scoped_lock lock(m_selectionLock);
    return m_viewer.SetSelectedImageIndex(position, number) ? Succeed() : Fail(ErrorCode::InvalidIndex);
}

ViewMode CTwainClient::GetViewMode() {
    ClearError();
    const std::scoped_lock lock(m_selectionLock);
    return m_viewer.GetViewMode();
}

void CTwainClient::SetViewMode(int16_t columns, int16_t rows) {
    ClearError();
    const std::scoped_lock lock(m_selectionLock);
    m_viewer.SetViewMode(columns, rows);
}

// No value means that the list could not be read. An empty vector means that there was nothing to
// choose: no list, no selection and no current image.
std::optional<std::vector<int32_t>> CTwainClient::ResolveIndexList(std::string_view indexList) {
    if (!indexList.empty()) return ReadIndexList(indexList);

    // Held over the whole loop, so that the selection cannot change between reading its size and
    // reading its entries.
    std::unique_lock lock(m_selectionLock);
    std::vector<int32_t> numbers;
    for (int position = 0; position < m_viewer.GetSelectedImagesCount(); ++position) {
        numbers.push_back(m_viewer.GetSelectedImageIndex(position));
    }
    // Released before the image list is asked for its state below, so that the selection stays
    // open to other threads.
    lock.unlock();
    if (!numbers.empty()) return numbers;

    const int32_t current = GetImageListState().current;
    if (current != kNoImage) numbers.push_back(current);
    return numbers;
}

// ---- Removing ----

void CTwainClient::RemoveAllImages(std::string_view ids, RemovalNotice notice) {
    // Without ids the whole list goes, and the notice is not used.
    if (ids.empty()) return Base::RemoveAllImages();
    RemoveAllSelectedImages(ids, notice);
}

// Index mode goes by what is highlighted in the view. There is no view, which leaves the current image.
bool CTwainClient::RemoveAllSelectedImages(std::string_view ids, RemovalNotice notice) {
    // Outside id mode both the ids and the notice are ignored.
    if (!IsImageIdMode()) return RemoveCurrentImage();
    const std::optional<std::vector<int32_t>> listed = ReadIndexList(ids);
    return listed && RemoveImagesById(*listed, notice);
}

bool CTwainClient::RemoveCurrentImage() {
    const int32_t current = GetCurrentImageIndex();
    // Having no current image counts as success, since there is nothing to remove.
    return current == kNoImage || RemoveImage(current);
}

bool CTwainClient::RemoveImagesById(std::span<const int32_t> ids, RemovalNotice notice) {
    // The search does the removing: its predicate removes each id in turn and stops at the first
    // that fails. Those before it stay removed. For 4, 9, 7 with 9 unknown, 4 is gone, 7 is
    // untouched and the call fails with InvalidIndex.
    const auto missing = std::ranges::find_if_not(
        ids, [&](int32_t id) { return Base::RemoveImage(id, /*notify=*/notice == RemovalNotice::EachImage); });

    // Only the ids really removed are announced, which in the example is 4 alone. If the first id
    // already fails, nothing is announced.
    if (notice == RemovalNotice::Once && missing != ids.begin()) AnnounceRemoval({ids.begin(), missing});
    return missing == ids.end() ? Succeed() : Fail(ErrorCode::InvalidIndex);
}

void CTwainClient::AnnounceRemoval(std::span<const int32_t> ids) {
    // Must be built after the removal, since the current image and the count describe the list
    // that is left. Both forms of the announcement draw on this one record and so agree.
    const BitmapChange change{.type = ImageChange::Removed,
                              .numbers = {ids.begin(), ids.end()},
                              .current = GetCurrentImageId(),
                              .count = GetImageCount()};
    OnBitmapChanged(change);

    Json::Value event = BuildImagesEvent(change.type, change.count);
    for (const int32_t id : ids) {
        AddImageInfoJson(event, id);
    }
    SetCurImageIdJson(event, change.current);
    // Pages get this announcement indented, unlike those of the list itself.
    OnBitmapChangedEx(SerializeJson(event, JsonLayout::Indented));
}

void CTwainClient::NotifyImageListState() {
    ImageListState state = GetImageListState();
    // Reports the list as it stands, although the type says Appended and no image was added. Only
    // the form in numbers is sent; size, bit depth and resolution keep their zeros.
    m_evtBitmapChanged.Invoke({.text = std::move(state.numbers),
                               .type = ToInt(ImageChange::Appended),
                               .index = state.current,
                               .count = state.count,
                               .legacy = true});
}

// ---- One image ----

bool CTwainClient::UpdateImage(int32_t number, ByteView bytes, ImageFileType type, const RgbaFormat& format) {
    using enum ImageFileType;
    // A PDF takes a path of its own, which needs neither type nor pixel format. Types not listed
    // are refused before the image is touched.
    switch (type) {
    case Bmp:
    case Jpeg:
    case Tiff:
    case Png:
    case Jpeg2000:
    case Rgba: return UpdateImageWithDll(number, bytes, type, format);
    case Pdf: return UpdateImageFromPDF(number, bytes);
    default: return Fail(ErrorCode::InvalidBlob);
    }
}

std::optional<double> CTwainClient::GetSkewAngleFromBinary(ByteView bytes, ImageFileType type,
                                                           const RgbaFormat& format) {
    // Raw pixels carry no header, so `format` has to describe them. For every other type it is
    // ignored and the bytes are read by their own content.
    const GlobalBlock dib =
        type == ImageFileType::Rgba ? LoadRGBAToDIBFromBytes(bytes, format) : LoadImageToDIBFromMem(bytes);
    if (!dib) return std::nullopt;
    return GetSkewAngleOfDIB(dib);
}

bool CTwainClient::IsBlankImage(int32_t number, bool withoutBorders) {
    constexpr RECT kInsideBorders = {-5, -5, -5, -5};
    // The caller can choose only between two fixed rectangles here, and the mode stays 0.
    // IsBlankImageEx leaves both open.
    return Base::IsBlankImage(number, withoutBorders ? kInsideBorders : kWholeImage, /*mode=*/0);
}

bool CTwainClient::IsBlankImageEx(int32_t number, const RECT& rect, int mode) {
    // Passes its own member id, where IsBlankImage relies on the base's default.
    return Base::IsBlankImage(number, rect, mode, MemberId::IsBlankImageEx);
}
