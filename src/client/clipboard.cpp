// Images to and from the clipboard. What lies there comes from any program, and is trusted no more than a file.
#include "foundation/win32.h"

#include <shellapi.h>

#include <algorithm>

#include "client/browser_add_on_base.h"
#include "foundation/log.h"
#include "foundation/scope_exit.h"
#include "foundation/string_utils.h"
#include "foundation/text_encoding.h"
#include "imaging/editing/image_editor.h"

namespace {

// Another program may be holding the clipboard open, and there is no signal for when it lets go.
constexpr int kOpenAttempts = 21;
constexpr DWORD kOpenRetryMs = 100;

// "FileName": one ANSI path. The system registers it at start-up, always under this number.
constexpr UINT kFileNameFormat = 0xC007;

// The clipboard takes only movable blocks.
using MovableBlock = UniqueResource<HGLOBAL, ::GlobalFree>;

// The bytes of a block, for a scope. Empty for one that cannot be locked.
class LockedBytes {
public:
    explicit LockedBytes(HGLOBAL block) : m_block(block), m_data(static_cast<uint8_t*>(::GlobalLock(block))) {}
    LockedBytes(const LockedBytes&) = delete;
    LockedBytes& operator=(const LockedBytes&) = delete;

    ~LockedBytes() {
        if (m_data) ::GlobalUnlock(m_block);
    }

    MutableByteView Bytes() const { return {m_data, m_data ? ::GlobalSize(m_block) : 0}; }

private:
    HGLOBAL m_block;
    uint8_t* m_data;
};

MovableBlock CopyToMovable(ByteView bytes) {
    MovableBlock block(::GlobalAlloc(GMEM_MOVEABLE, bytes.size()));
    if (block) std::copy_n(bytes.data(), bytes.size(), LockedBytes(block.get()).Bytes().begin());
    return block;
}

void LogNoBitmap(const std::string& detail) {
    LogTrace("BMP format error or not supported. %s\r\n", detail.c_str());
}

std::vector<std::string> ReadFileList(HDROP list) {
    constexpr UINT kCountOfFiles = 0xFFFFFFFF;
    const UINT count = ::DragQueryFileW(list, kCountOfFiles, nullptr, 0);
    LogNoBitmap(FormatString("nFiles= %d", count));

    std::vector<std::string> paths;
    for (UINT index = 0; index < count; ++index) {
        std::wstring path(::DragQueryFileW(list, index, nullptr, 0), L'\0');
        ::DragQueryFileW(list, index, path.data(), static_cast<UINT>(path.size() + 1));
        paths.push_back(WStringToUtf8(path));
    }
    return paths;
}

// The files that the open clipboard lists, or the one that its text may name.
std::vector<std::string> ReadClipboardPaths() {
    const auto list = static_cast<HDROP>(::GetClipboardData(CF_HDROP));
    LogNoBitmap(list ? "NULL != hdrop" : "NULL == hdrop");
    if (list) return ReadFileList(list);

    HANDLE text = ::GetClipboardData(kFileNameFormat);
    if (!text) {
        LogNoBitmap("NULL == hData");
        text = ::GetClipboardData(CF_TEXT);
    }
    if (!text) return {};
    LogNoBitmap("NULL != hData");
    // The text is not logged: it is whatever the user copied last, which may be a secret.
    return {AnsiToUtf8String(FixedText(AsText(LockedBytes(text).Bytes())))};
}

}  // namespace

bool CBrowserAddOnBase::FailInClipboardCall(const char* logFormat) {
    LogTrace(logFormat, static_cast<int>(::GetLastError()));
    return FailWithSystemError();
}

// On behalf of the desktop, as this process may have no window.
bool CBrowserAddOnBase::OpenClipboardWithRetry() {
    for (int attempt = 1; !::OpenClipboard(::GetDesktopWindow()); ++attempt) {
        FailInClipboardCall("OpenClipboard failed: %d\r\n");
        if (attempt == kOpenAttempts) return false;
        ::Sleep(kOpenRetryMs);
    }
    return Succeed();
}

// ---- Copying ----

bool CBrowserAddOnBase::CopyToClipboard(int32_t number) {
    return SendToClipboard(MemberId::CopyToClipboard, number, std::nullopt);
}

bool CBrowserAddOnBase::CropToClipboard(int32_t number, const RECT& rect) {
    return SendToClipboard(MemberId::CropToClipboard, number, rect);
}

bool CBrowserAddOnBase::CutToClipboard(int32_t number) {
    const CCachedImagePtr image = GetImage(number);
    return image && SendToClipboard(MemberId::CutToClipboard, number, std::nullopt) &&
           RemoveImage(CurrentNumberOf(*image), /*notify=*/true);
}

bool CBrowserAddOnBase::CutFrameToClipboard(int32_t number, const RECT& rect) {
    const CCachedImagePtr image = GetImage(number);
    return image && SendToClipboard(MemberId::CutFrameToClipboard, number, rect) &&
           Erase(CurrentNumberOf(*image), rect);
}

bool CBrowserAddOnBase::SendToClipboard(MemberId operation, int32_t number, const std::optional<RECT>& rect) {
    if (!IsValidImageIndex(number)) return false;
    if (HasWorker()) return DispatchImageOperation(operation, number, rect.value_or(kWholeImage));
    const SharedDib dib = PeekImage(GetImage(number));
    return dib && (rect ? CopyRegionToClipboard(*dib, *rect) : CopyDIBToClipboard(*dib));
}

bool CBrowserAddOnBase::CopyRegionToClipboard(ByteView dib, const RECT& rect) {
    const CroppedDib region = CImageEditor::CropDib(dib, rect);
    return region.dib ? CopyDIBToClipboard(region.dib) : Fail(MatchImageEditorErrorCode(region.error));
}

bool CBrowserAddOnBase::CopyDIBToClipboard(ByteView dib) {
    const auto view = DibView::Of(dib);
    if (!view) return Fail(ErrorCode::BmpFormatError);
    MovableBlock copy = CopyToMovable(view->Bytes());
    if (!copy) return Fail(ErrorCode::LowMemory);
    if (!OpenClipboardWithRetry()) return false;

    if (!::EmptyClipboard()) LogTrace("EmptyClipboard failed: %d.\r\n", static_cast<int>(::GetLastError()));
    const bool placed =
        ::SetClipboardData(CF_DIB, copy.get()) || FailInClipboardCall("SetClipboardData failed: %d.\r\n");
    if (placed) static_cast<void>(copy.release());  // it is the clipboard's now
    const bool closed = ::CloseClipboard() || FailInClipboardCall("CloseClipboard failed: %d.\r\n");
    return placed && closed;
}

// ---- Loading ----

bool CBrowserAddOnBase::LoadDibFromClipboard() {
    if (HasWorker()) return DispatchImageOperation(MemberId::LoadDibFromClipboard, kNoImage);
    if (!OpenClipboardWithRetry()) return false;

    // No other program can use the clipboard while it is open, so it is closed before anything is loaded or sent.
    GlobalBlock dib;
    std::vector<std::string> paths;
    {
        const ScopeExit close([] {
            if (!::CloseClipboard()) LogTrace("CloseClipboard failed: %d\r\n", static_cast<int>(::GetLastError()));
        });
        ::SetLastError(ERROR_SUCCESS);
        if (const HANDLE bitmap = ::GetClipboardData(CF_DIB)) {
            dib = ImportClipboardDib(LockedBytes(bitmap).Bytes());
        } else {
            FailInClipboardCall("GetClipboardData(CF_DIB) failed: %d\r\n");
            paths = ReadClipboardPaths();
        }
    }
    if (dib) return AddImage({std::move(dib), /*sourceKind=*/ToInt(ImageFileType::Bmp)}) && Succeed();

    bool anyLoaded = false;
    for (const std::string& path : paths) {
        if (LoadImageWithoutUI(path)) anyLoaded = true;
    }
    return anyLoaded;
}

GlobalBlock CBrowserAddOnBase::ImportClipboardDib(ByteView block) {
    CImage image;
    if (!DibView::Of(block)) {
        LogNoBitmap("IsValidDIB");
        Fail(ErrorCode::BmpFormatError);
    } else if (image.CreateFromHandle(block)) {
        return image.Detach();
    } else if (image.GetErrorCode() == ImageError::OutOfMemory) {
        LogTrace("Not enough memory to perform operation for function: CBrowserAddOnBase::LoadDibFromClipboard.\r\n");
        Fail(ErrorCode::LowMemory);
    } else {
        LogNoBitmap(FormatString("ErrorCode: %d", ToInt(image.GetErrorCode())));
        Fail(ErrorCode::BmpFormatError);
    }
    return {};
}

bool CBrowserAddOnBase::LoadImageWithoutUI(const std::string& path) {
    const auto type = GetImageTypeFromExtension(path);
    if (!type) return false;
    LogTrace("LoadImageWithoutUI::GetTransferImageType. enumImageType= %d\r\n", ToInt(*type));
    return LoadImageFileByType({path, FileDialog::Never}, *type);
}
