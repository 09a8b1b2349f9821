#include "client/corvantis_base.h"

#include <algorithm>

#include "client/index_list.h"
#include "foundation/folders.h"
#include "foundation/log.h"
#include "transfer/ftp_client.h"

using namespace UploadDownload::WinInet;

namespace {

// Asks for the bytes to be stored under a name, which no FTP command has to give.
constexpr ImageFileType kPlainFile{32767};

constexpr uint64_t kMaxPixelBytesInMemory = 404'026'464;

bool IsTransferType(ImageFileType type) {
    return type >= ImageFileType::Bmp && type <= ImageFileType::Pdf;
}

ErrorCode FormatErrorOf(ImageFileType type) {
    switch (type) {
    case ImageFileType::Bmp: return ErrorCode::BmpFormatError;
    case ImageFileType::Jpeg: return ErrorCode::JpegFileError;
    case ImageFileType::Tiff: return ErrorCode::TiffFormatError;
    case ImageFileType::Png: return ErrorCode::PngFormatError;
    case ImageFileType::Pdf: return ErrorCode::PdfFormatError;
    default: return ErrorCode::FormatNotSupported;
    }
}

// A setting of 0 waits for ever.
STransferLimits LimitsOf(uint32_t stallTimeoutMs, HANDLE cancel, std::string origin) {
    return {.stallTimeoutMs = stallTimeoutMs == 0 ? INFINITE : stallTimeoutMs,
            .cancel = cancel,
            .origin = std::move(origin)};
}

SFtpAccount AccountAt(const std::string& server, const STransferSettings& settings) {
    return {.server = server,
            .port = static_cast<uint16_t>(settings.ftpPort),
            .user = settings.ftpUserName,
            .password = settings.ftpPassword,
            .passive = settings.passiveMode,
            .proxy = settings.proxyServer};
}

}  // namespace

// A cancel counts from the making of the watch. A watch of each transfer, in place of a flag that each start clears,
// keeps a new transfer from taking back the cancel of another.
class CCorvantisBase::CCancelWatch {
public:
    explicit CCancelWatch(CCorvantisBase& owner) : m_owner(owner) {
        const std::scoped_lock lock(m_owner.m_cancelLock);
        m_owner.m_cancelWatches.push_back(this);
        if (m_owner.m_transfersEnded) Cancel();
    }
    CCancelWatch(const CCancelWatch&) = delete;
    CCancelWatch& operator=(const CCancelWatch&) = delete;

    ~CCancelWatch() {
        const std::scoped_lock lock(m_owner.m_cancelLock);
        std::erase(m_owner.m_cancelWatches, this);
    }

    void Cancel() const { m_cancelled.Set(); }
    bool IsCancelled() const { return m_cancelled.Wait(0); }
    HANDLE Signal() const { return m_cancelled.get(); }

private:
    CCorvantisBase& m_owner;
    const Event m_cancelled{Event::Kind::ManualReset};
};

void CCorvantisBase::SetCancel() {
    const std::scoped_lock lock(m_cancelLock);
    for (const CCancelWatch* watch : m_cancelWatches)
        watch->Cancel();
}

void CCorvantisBase::EndTransfers() {
    {
        const std::scoped_lock lock(m_cancelLock);
        m_transfersEnded = true;
    }
    SetCancel();
}

// The transfer gives its listener up before `cancel` ends, so that the reference never dangles.
CCorvantisBase::TransferListener CCorvantisBase::MakeTransferListener(int32_t startingNotice,
                                                                      const CCancelWatch& cancel) {
    return [this, startingNotice, &cancel](const STransferState& state) {
        if (state.transferred == 0) OnInternetTransferPercentage(startingNotice);
        const uint64_t percent = state.totalSize == 0 ? 0 : state.transferred * 100 / state.totalSize;
        OnInternetTransferPercentage(static_cast<int32_t>(percent));
        return !cancel.IsCancelled();
    };
}

// The server's reply, where it refused the transfer, is the text of the error.
void CCorvantisBase::SetTransferError(const STransferOutcome& outcome) {
    SetErrorCode(outcome.code);
    SetErrorString(outcome.detail);
}

bool CCorvantisBase::FinishTransfer(bool succeeded) {
    KeepingError([this] { OnInternetTransferDone(GetErrorCode()); });
    return succeeded;
}

// ---- Downloading ----

bool CCorvantisBase::FTPDownloadToBuffer(const SRemoteFile& file, ImageFileType type) {
    if (!IsTransferType(type) && type != kPlainFile) return Fail(ErrorCode::UnrecognizedExtension);

    const STransferSettings settings = GetTransferSettings();
    const CCancelWatch cancel(*this);
    const CFTPClient client(AccountAt(file.server, settings), MakeTransferListener(kDownloadStarting, cancel),
                            LimitsOf(settings.receiveTimeoutMs, cancel.Signal(), TransferOrigin()));
    const SDownload download = client.StartFTPDownload(file.path);
    const auto size = static_cast<long long>(download.data.size());
    const ErrorCode code = download.outcome.code;
    LogDebug("OnTransferStateChanged, total size:%lld, trasfered size:%lld, Error:%d, ProcessError:0, type:%d\r\n",
             size, size, ToInt(code), ToInt(type));
    SetTransferError(download.outcome);
    return FinishTransfer(code == ErrorCode::Success && DownloadImage(download.data, type));
}

bool CCorvantisBase::DownloadImage(ByteView file, ImageFileType requestedType) {
    if (requestedType == kPlainFile) return Fail(ErrorCode::InvalidValue);

    const ImageFileType type = GetImageTypeFromBytes(file);
    if (type == ImageFileType::Undetected) {
        if (requestedType == ImageFileType::Bmp) {
            LogDebug("BMP format error or not supported. for function: CCorvantisBase::DownloadImage.\r\n");
        }
        return Fail(FormatErrorOf(requestedType));
    }
    if (type != ImageFileType::Bmp) return ConvertToDIBAndSetImg(file, type);

    OnPostLoad({}, {}, type);
    GlobalBlock dib = LoadImageToDIBFromMem(file);
    if (!dib && GetErrorCode() == ErrorCode::ImageReadError) return Fail(ErrorCode::BmpFormatError);
    return dib && AddImage({std::move(dib), static_cast<uint32_t>(type)}) && Succeed();
}

// ---- Uploading ----

bool CCorvantisBase::FTPUpload(const SRemoteFile& file, int32_t number) {
    const auto type = GetImageTypeFromExtension(file.path);
    return type && FTPUploadEx(file, number, *type);
}

bool CCorvantisBase::FTPUploadEx(const SRemoteFile& file, int32_t number, ImageFileType type) {
    return StartUpload(file, {&number, 1}, type);
}

bool CCorvantisBase::FTPUploadAllAsMultiPageTIFF(const SRemoteFile& file) {
    return StartUpload(file, kAllImages, ImageFileType::Tiff);
}

bool CCorvantisBase::FTPUploadAllAsPDF(const SRemoteFile& file) {
    return StartUpload(file, kAllImages, ImageFileType::Pdf);
}

bool CCorvantisBase::FTPUploadAsMultiPageTIFF(const SRemoteFile& file, std::string_view numbers) {
    const std::optional<std::vector<int32_t>> images = ReadIndexList(numbers);
    return images && StartUpload(file, *images, ImageFileType::Tiff);
}

bool CCorvantisBase::FTPUploadAsMultiPagePDF(const SRemoteFile& file, std::string_view numbers) {
    const std::optional<std::vector<int32_t>> images = ReadIndexList(numbers);
    return images && StartUpload(file, *images, ImageFileType::Pdf);
}

std::optional<std::vector<int32_t>> CCorvantisBase::ReadIndexList(std::string_view text) {
    std::optional<std::vector<int32_t>> numbers = ParseIndexList(text);
    if (!numbers) Fail(ErrorCode::InvalidParameterType);
    return numbers;
}

bool CCorvantisBase::StartUpload(const SRemoteFile& file, ImageNumbers images, ImageFileType type) {
    if (!IsTransferType(type)) return Fail(ErrorCode::UnrecognizedExtension);
    if (images.empty()) return Fail(ErrorCode::InvalidValue);

    // Made first, so that a cancel during the encoding counts.
    const STransferSettings settings = GetTransferSettings();
    const CCancelWatch cancel(*this);
    const CFTPClient client(AccountAt(file.server, settings), MakeTransferListener(kUploadStarting, cancel),
                            LimitsOf(settings.sendTimeoutMs, cancel.Signal(), TransferOrigin()));

    ClearError();
    std::optional<CUploadData> data = EncodeImagesForUpload(images, type);
    if (!data) return false;
    const bool isLimited = settings.maxUploadImageSize != STransferSettings::kNoUploadLimit;
    if (isLimited && data->Size() >= settings.maxUploadImageSize) return Fail(ErrorCode::UploadTooLarge);

    const STransferOutcome outcome = client.StartFTPUpload(file.path, std::move(*data));
    SetTransferError(outcome);
    return FinishTransfer(outcome.code == ErrorCode::Success);
}

// Only documents are written page by page: for a single image a file would save no memory.
std::optional<CUploadData> CCorvantisBase::EncodeImagesForUpload(ImageNumbers images, ImageFileType type) {
    const bool isDocument = type == ImageFileType::Tiff || type == ImageFileType::Pdf;
    if (!isDocument || IsMemoryEnoughForImages(images)) {
        GlobalBlock bytes = EncodeImagesToBlob(images, type);
        if (!bytes) return std::nullopt;
        return CUploadData(std::move(bytes));
    }

    const FileChoice file(CheckSavePath(MakeCacheTempPath(), type), FileDialog::Never);
    CreateParentFolders(file.path);  // the page's "AutoCreateFolder" is about its own folders
    const bool saved =
        type == ImageFileType::Tiff ? SaveAsTIFFFile(file, images, {.overwrite = true}) : SaveAsPDFFile(file, images);
    if (!saved) return std::nullopt;
    auto data = CUploadData::AdoptTemporaryFile(file.path);
    if (!data) FailWithSystemError();
    return data;
}

GlobalBlock CCorvantisBase::EncodeImagesToBlob(ImageNumbers images, ImageFileType type) {
    const std::scoped_lock lock(m_encoderLock);  // each may take hundreds of megabytes
    return SaveImagesToMemory(images, type);
}

bool CCorvantisBase::IsMemoryEnoughForImages(ImageNumbers images) {
    if (!IsMemoryAvailableForOutput()) return false;
    const std::vector<int32_t> all = std::ranges::equal(images, kAllImages) ? GetImageIdList() : std::vector<int32_t>();
    uint64_t pixelBytes = 0;
    for (const int32_t number : all.empty() ? images : all) {
        if (const CCachedImagePtr image = GetCachedImage(number)) pixelBytes += image->GetBitsSize();
    }
    return pixelBytes <= kMaxPixelBytesInMemory;
}
