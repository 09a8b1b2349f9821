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

SFtpAccount AccountAt(const std::string& server, const STransferSettings& settings) {
    return {.server = server,
            .port = static_cast<uint16_t>(settings.ftpPort),
            .user = settings.ftpUserName,
            .password = settings.ftpPassword,
            .passive = settings.passiveMode,
            .proxy = settings.proxyServer};
}

}  // namespace

// A cancel counts from the making of the listener. Counting requests, in place of a flag that each start clears, keeps
// a new transfer from taking back the cancel of another.
CCorvantisBase::TransferListener CCorvantisBase::MakeTransferListener(int32_t startingNotice) {
    return [this, startingNotice, earlierRequests = m_cancelRequests.load()](const STransferState& state) {
        if (state.transferred == 0) OnInternetTransferPercentage(startingNotice);
        const uint64_t percent = state.totalSize == 0 ? 0 : state.transferred * 100 / state.totalSize;
        OnInternetTransferPercentage(static_cast<int32_t>(percent));
        return m_cancelRequests == earlierRequests;
    };
}

bool CCorvantisBase::FinishTransfer(bool succeeded) {
    KeepingError([this] { OnInternetTransferDone(GetErrorCode()); });
    return succeeded;
}

// ---- Downloading ----

bool CCorvantisBase::FTPDownloadToBuffer(const SRemoteFile& file, ImageFileType type) {
    if (!IsTransferType(type) && type != kPlainFile) return Fail(ErrorCode::UnrecognizedExtension);

    const CFTPClient client(AccountAt(file.server, GetTransferSettings()), MakeTransferListener(kDownloadStarting));
    const SDownload download = client.StartFTPDownload(file.path);
    const auto size = static_cast<long long>(download.data.size());
    LogDebug("OnTransferStateChanged, total size:%lld, trasfered size:%lld, Error:%d, ProcessError:0, type:%d\r\n",
             size, size, ToInt(download.code), ToInt(type));
    SetErrorCode(download.code);
    return FinishTransfer(download.code == ErrorCode::Success && DownloadImage(download.data, type));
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
    const std::optional<std::vector<int32_t>> images = ParseIndexList(numbers);
    return images ? StartUpload(file, *images, ImageFileType::Tiff) : Fail(ErrorCode::InvalidParameterType);
}

bool CCorvantisBase::FTPUploadAsMultiPagePDF(const SRemoteFile& file, std::string_view numbers) {
    const std::optional<std::vector<int32_t>> images = ParseIndexList(numbers);
    return images ? StartUpload(file, *images, ImageFileType::Pdf) : Fail(ErrorCode::InvalidParameterType);
}

bool CCorvantisBase::StartUpload(const SRemoteFile& file, ImageNumbers images, ImageFileType type) {
    if (!IsTransferType(type)) return Fail(ErrorCode::UnrecognizedExtension);
    if (images.empty()) return Fail(ErrorCode::InvalidValue);

    // Made first, so that a cancel during the encoding counts.
    const STransferSettings settings = GetTransferSettings();
    const CFTPClient client(AccountAt(file.server, settings), MakeTransferListener(kUploadStarting));

    ClearError();
    const std::optional<CUploadData> data = EncodeImagesForUpload(images, type);
    if (!data) return false;
    const bool isLimited = settings.maxUploadImageSize != STransferSettings::kNoUploadLimit;
    if (isLimited && data->Size() >= settings.maxUploadImageSize) return Fail(ErrorCode::UploadTooLarge);

    const ErrorCode code = client.StartFTPUpload(file.path, *data);
    SetErrorCode(code);
    return FinishTransfer(code == ErrorCode::Success);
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
