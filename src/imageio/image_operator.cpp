#include "imageio/image_operator.h"

#include <algorithm>

#include "foundation/atomic_file.h"
#include "foundation/folders.h"
#include "foundation/log.h"
#include "foundation/paths.h"
#include "foundation/scope_exit.h"
#include "foundation/string_utils.h"
#include "foundation/window_messages.h"
#include "imageio/file_formats.h"

namespace {

constexpr size_t kMaxModulePath = MAX_PATH - 1;
constexpr size_t kMaxEventText = MAX_PATH - 1;

void LogLowMemory(const char* function) {
    LogTrace("Not enough memory to perform operation for function: CImageOperator::%s.\r\n", function);
}

void DumpBytesToLog(ByteView bytes) {
    constexpr size_t kRowLength = 16;
    if (!VerboseLoggingFlag()) return;
    for (size_t row = 0; row < bytes.size(); row += kRowLength) {
        std::string line;
        for (size_t i = row; i < row + kRowLength; ++i) {
            line += FormatString("%02X ", i < bytes.size() ? bytes[i] : 0);
        }
        LogDebug("%s", line.c_str());
    }
}

}  // namespace

CImageOperator::CImageOperator(bool showProgressBar) {
    m_settings.showProgressBar = showProgressBar;
}

CImageOperator::~CImageOperator() {
    StopCollector();
    if (IsExistingFolder(GetCacheFolder())) DeleteFolderTree(GetCacheFolder());
}

// ---- Settings ----

SOperatorSettings CImageOperator::GetSettings() const {
    const std::lock_guard lock(m_settingsLock);
    return m_settings;
}

void CImageOperator::ChangeSettings(const std::function<void(SOperatorSettings&)>& change) {
    const std::lock_guard lock(m_settingsLock);
    change(m_settings);
}

bool CImageOperator::SetPDFReaderOptions(std::string json) {
    ChangeSettings([&](SOperatorSettings& settings) { settings.pdfRead.SetJson(std::move(json)); });
    return Succeed();
}

bool CImageOperator::SetPDFConvertMode(uint32_t mode) {
    bool accepted = false;
    ChangeSettings([&](SOperatorSettings& settings) { accepted = settings.pdfRead.SetConvertMode(mode); });
    return accepted ? Succeed() : Fail(ErrorCode::ValueOutOfRange);
}

bool CImageOperator::SetPDFPassword(std::optional<std::string> password) {
    ChangeSettings([&](SOperatorSettings& settings) { settings.pdfRead.SetPassword(std::move(password)); });
    return Succeed();
}

bool CImageOperator::SetPDFResolution(float dpi) {
    bool accepted = false;
    ChangeSettings([&](SOperatorSettings& settings) { accepted = settings.pdfRead.SetResolution(dpi); });
    return accepted ? Succeed() : Fail(ErrorCode::ValueOutOfRange);
}

bool CImageOperator::SetPDFSettings(std::string json) {
    if (json.empty()) return Fail(ErrorCode::InvalidValue);
    if (json == "{}") json.clear();
    ChangeSettings([&](SOperatorSettings& settings) { settings.pdfSaveSettings = std::move(json); });
    return Succeed();
}

void CImageOperator::SetFileExtensionPolicy(std::string policy) {
    ChangeSettings([&](SOperatorSettings& settings) { settings.fileExtensionPolicy = std::move(policy); });
}

void CImageOperator::SetPDFDllPath(std::string_view path) {
    ChangeSettings([path](SOperatorSettings& settings) { settings.pdfDllPath = path.substr(0, kMaxModulePath); });
}

void CImageOperator::SetOCRDllPath(std::string_view path) {
    ChangeSettings([path](SOperatorSettings& settings) { settings.ocrDllPath = path.substr(0, kMaxModulePath); });
}

void CImageOperator::SetOCRProDllPath(std::string_view path) {
    ChangeSettings([path](SOperatorSettings& settings) { settings.ocrProDllPath = path.substr(0, kMaxModulePath); });
}

std::string CImageOperator::GetLoadSourceInfo() const {
    const std::lock_guard lock(m_settingsLock);
    return m_loadSourceInfo;
}

bool CImageOperator::ShowsDialog(FileDialog dialog) const {
    return dialog == FileDialog::AsSet ? GetSettings().showFileDialog : dialog == FileDialog::Always;
}

std::string CImageOperator::ReadOptionsOr(const std::string& given) const {
    return given.empty() ? GetSettings().pdfRead.Json() : given;
}

// ---- Errors ----

bool CImageOperator::FailWithLastError(ErrorCode code) {
    return Fail(code, static_cast<int32_t>(::GetLastError()));
}

bool CImageOperator::FailWithSystemError() {
    return FailWithLastError(LastSystemErrorCode());
}

// Records the outcome of a call into a module.
bool CImageOperator::Conclude(ErrorCode code, const CAddOnBase& front) {
    if (code == ErrorCode::Success) return Succeed();
    const auto systemError = static_cast<int32_t>(::GetLastError());
    SetErrorString(front.GetErrorString());
    return Fail(code, systemError);
}

void CImageOperator::TakeErrorOf(const CImageOperator& other) {
    SetErrorString(other.GetErrorDetail());
    SetErrorCode(other.GetErrorCode(), other.GetSubErrorCode());
}

ErrorCode CImageOperator::MatchImageEditorErrorCode(ImageError error) const {
    constexpr ImageError kRecordedByOwner{6};
    if (error == kRecordedByOwner) return GetErrorCode();
    switch (error) {
    case ImageError::None: return ErrorCode::Success;
    case ImageError::Cancelled: return ErrorCode::UserCancelled;
    case ImageError::OutOfMemory: LogLowMemory("MatchImageEditorErrorCode"); return ErrorCode::LowMemory;
    case ImageError::NoImage: return ErrorCode::InvalidIndex;
    case ImageError::Clipboard: return GetErrorCode();
    case ImageError::BadArgument: return ErrorCode::InvalidValue;
    case ImageError::TooLarge: return ErrorCode::ImageTooLarge;
    case ImageError::InvalidDib: return ErrorCode::FormatNotSupported;
    case ImageError::EmptyRect: return ErrorCode::InvalidCropArea;
    default: return static_cast<ErrorCode>(error);
    }
}

// ---- Checks ----

std::vector<int32_t> CImageOperator::BuildIndexList(ImageNumbers images) {
    const int32_t count = GetImageCount();
    // An id is looked up by the operation itself.
    const auto isPossible = [&](int32_t number) { return number >= 0 && (IsImageIdMode() || number < count); };

    std::vector<int32_t> numbers;
    if (std::ranges::equal(images, kAllImages)) {
        numbers = GetImageIdList();
    } else if (std::ranges::all_of(images, isPossible)) {
        numbers.assign(images.begin(), images.end());
    }
    if (numbers.empty()) Fail(count > 0 ? ErrorCode::InvalidIndex : ErrorCode::NoImage);
    return numbers;
}

bool CImageOperator::CheckPathExists(const std::string& path, PathType expected) {
    const ErrorCode code = CheckPathType(path, expected);
    return code == ErrorCode::Success ? Succeed() : FailWithLastError(code);
}

std::optional<ImageFileType> CImageOperator::GetImageTypeFromExtension(std::string_view path) {
    const auto type = ImageTypeOfExtension(path);
    SetErrorCode(type ? ErrorCode::Success : ErrorCode::UnrecognizedExtension);
    return type;
}

// A change that died half-way is put back by whoever next opens the file, as the modules did when they opened it.
SJudgedFile CImageOperator::OpenSettledFile(const std::string& path) {
    SettleUndoLogsOf(path);
    return OpenJudgedFile(path, FileUse::Read, GENERIC_READ);
}

std::optional<FileView> CImageOperator::OpenNamedFile(const std::string& path, std::optional<ErrorCode> unreadable) {
    SJudgedFile judged = OpenSettledFile(path);
    if (judged.refusal != ErrorCode::Success) {
        RefusePath(judged.refusal, FileUse::Read);
        return std::nullopt;
    }
    const bool opened = static_cast<bool>(judged.handle);
    std::optional<FileView> view = opened ? FileView::Of(std::move(judged.handle)) : std::nullopt;
    if (!view) {
        const bool outOfMemory = opened && ::GetLastError() == ERROR_NOT_ENOUGH_MEMORY;
        FailWithLastError(outOfMemory ? ErrorCode::LowMemory : unreadable.value_or(LastSystemErrorCode()));
    }
    return view;
}

std::optional<FileView> CImageOperator::OpenNamedImageFile(const std::string& path) {
    if (!GetImageTypeFromExtension(path)) return std::nullopt;
    std::optional<FileView> file = OpenNamedFile(path);
    if (file && file->bytes().size() < kImageSignatureSize) {
        Fail(ErrorCode::FileReadError, static_cast<int32_t>(ERROR_NO_MORE_ITEMS));
        return std::nullopt;
    }
    return file;
}

std::optional<PrivateCopies> CImageOperator::CopyNamedFiles(std::span<const std::string> paths) {
    std::optional<PrivateCopies> copies = PrivateCopies::Make();
    if (!copies) {
        FailWithSystemError();
        return std::nullopt;
    }
    for (const std::string& path : paths) {
        const std::optional<FileView> file = OpenNamedFile(path);
        if (!file) return std::nullopt;
        if (!copies->Add(file->bytes(), path)) {
            FailWithSystemError();
            return std::nullopt;
        }
    }
    return copies;
}

// ---- Events ----

void CImageOperator::OnLoadSaveProgress(int32_t index, int32_t total) {
    if (total < 1 || index < 0 || index >= total) return;
    const int32_t current = index + 1;
    const auto percent = static_cast<int32_t>(static_cast<float>(current) / static_cast<float>(total) * 100);
    const std::string text = FormatString("%d/%d", current, total);

    NotifyProgressWindow(static_cast<uint16_t>(total), static_cast<uint16_t>(current));
    if (const HWND window = m_progressWindow) ::SendNotifyMessageW(window, WindowMessage::kProgress, current, total);
    OnOperateStatus(text, percent);
    if (m_task) m_task->OnProgress({percent, text});
}

PageHandler CImageOperator::ProgressHandler() {
    return [this](SPageRecord& page, PageEventKind kind) {
        if (kind == PageEventKind::Progress) OnLoadSaveProgress(page.index, page.total);
    };
}

void CImageOperator::FirePostLoadEvent(const std::string& path, ImageFileType type, Occasion occasion) {
    const bool hasFolder = path.find_first_of("\\/") != std::string::npos;
    const SFolderAndName parts = hasFolder ? SplitFolderAndName(path) : SFolderAndName();
    KeepingError([&] {
        if (!m_task) return OnPostLoad(parts.folder, parts.name, type);
        m_task->OnPostLoad({.folder = parts.folder,
                            .name = parts.name,
                            .type = type,
                            .error = GetErrorCode(),
                            .errorText = GetErrorText().substr(0, kMaxEventText),
                            .fromFile = occasion != Occasion::BytesLoaded,
                            .afterSave = occasion == Occasion::FileSaved});
    });
}

void CImageOperator::FireGetFilePathEvent(const SFilePathEvent& event) {
    KeepingError([&] { m_task ? m_task->OnFilePath(event) : OnGetFilePath(event); });
}

// ---- What the image list asks ----

bool CImageOperator::OnBeforeAddImage(SNewImage& image) {
    if (!m_task) return true;
    m_task->OnImage({image.data.bytes(), image.sourceKind, image.flags});
    return false;
}

bool CImageOperator::AddImageCopy(const SLoadedImage& image) {
    if (m_task) {
        m_task->OnImage(image);
        return true;
    }
    GlobalBlock copy = GlobalBlock::CopyOf(image.data);
    if (!copy) return Fail(ErrorCode::LowMemory);
    return AddImage({std::move(copy), image.sourceKind, image.flags}).has_value();
}

bool CImageOperator::ConvertTo24BitBmp(GlobalBlock& dib) {
    if (!m_convert32Bit) return true;
    NormalizedDib normalized = NormalizeDib(dib);
    if (normalized.flattened) dib = std::move(normalized.flattened);
    if (normalized.error == ImageError::None) return true;

    if (normalized.error == ImageError::OutOfMemory) {
        LogLowMemory("ConvertTo24BitBmp");
        return Fail(ErrorCode::LowMemory);
    }
    LogTrace("CImageOperator::ConvertTo24BitBmp get error:%d, flag:%d, size:%d\r\n", ToInt(normalized.error),
             GMEM_FIXED, static_cast<int>(dib.size()));
    if (dib.size() >= sizeof(BITMAPINFOHEADER)) DumpBytesToLog(dib.bytes().first(sizeof(BITMAPINFOHEADER)));
    return Fail(MatchImageEditorErrorCode(normalized.error));
}

// A stand-in holds the number of the service's image.
GlobalBlock CImageOperator::TransformForRead(const GlobalBlock& data) {
    if (!m_task || data.size() != sizeof(int32_t)) return {};
    return m_task->FetchImage(*ValueAt<int32_t>(data));
}

bool CImageOperator::AddStandIns(ImageNumbers serviceImages) {
    // Beyond the capacity the list would drop the first ones without a word.
    const auto room = static_cast<size_t>(GetMaxImagesInBuffer() - GetImageCount());
    if (serviceImages.size() > room) return Fail(ErrorCode::InvalidValue);

    IWorkerTask* const task = std::exchange(m_task, nullptr);  // these stay here
    const ScopeExit restoreTask([&] { m_task = task; });
    return std::ranges::all_of(serviceImages, [this](int32_t number) {
        GlobalBlock standIn = GlobalBlock::CopyOf(BytesOf(number));
        if (!standIn) return Fail(ErrorCode::LowMemory);
        return AddImage({std::move(standIn)}, NewImageData::Opaque).has_value();
    });
}
