// CCorvantisBase: the link of the client chain that moves images between the list and an FTP server.
//
// A transfer runs on a thread of its own while the caller waits and pumps its window messages; encoding, decoding and
// every error belong to the caller's thread. Several threads may transfer at once. A download that fails adds no image
// that it has not decoded whole, and an upload that fails deletes its file on the server.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "client/transfer_settings.h"

namespace UploadDownload::WinInet {
class CUploadData;
struct STransferState;
}  // namespace UploadDownload::WinInet

struct SRemoteFile {
    std::string server;
    std::string path;
};

class CCorvantisBase : public CCorvantisBaseBase {
public:
    // What OnInternetTransferPercentage gets, in place of a percentage, while no byte has moved.
    static constexpr int32_t kDownloadStarting = -1;
    static constexpr int32_t kUploadStarting = -2;

    // The content decides how the file is decoded; `type` only chooses the error for one of no known format.
    bool FTPDownloadToBuffer(const SRemoteFile& file, ImageFileType type);

    // In the format of the remote path's extension.
    bool FTPUpload(const SRemoteFile& file, int32_t number);
    bool FTPUploadEx(const SRemoteFile& file, int32_t number, ImageFileType type);
    bool FTPUploadAllAsMultiPageTIFF(const SRemoteFile& file);
    bool FTPUploadAllAsPDF(const SRemoteFile& file);
    // `numbers` are joined by ",".
    bool FTPUploadAsMultiPageTIFF(const SRemoteFile& file, std::string_view numbers);
    bool FTPUploadAsMultiPagePDF(const SRemoteFile& file, std::string_view numbers);

    // From any thread: stops every transfer that has begun, after its current piece, and no later one.
    void SetCancel() { ++m_cancelRequests; }

    // One file. BMP, JPEG and PNG take the first image only. An object's encodings run one at a time.
    GlobalBlock EncodeImagesToBlob(ImageNumbers images, ImageFileType type);
    // Whether a file of these images can be built in memory.
    bool IsMemoryEnoughForImages(ImageNumbers images);

protected:
    // Adds the images of a downloaded file to the list.
    bool DownloadImage(ByteView file, ImageFileType requestedType);

    // On the transfer's thread.
    virtual void OnInternetTransferPercentage(int32_t /*percent*/) {}
    // On the caller's thread, after every transfer that was started.
    virtual void OnInternetTransferDone(ErrorCode /*code*/) {}

private:
    using TransferListener = std::function<bool(const UploadDownload::WinInet::STransferState&)>;

    bool StartUpload(const SRemoteFile& file, ImageNumbers images, ImageFileType type);
    std::optional<UploadDownload::WinInet::CUploadData> EncodeImagesForUpload(ImageNumbers images, ImageFileType type);
    TransferListener MakeTransferListener(int32_t startingNotice);
    bool FinishTransfer(bool succeeded);

    std::atomic<uint32_t> m_cancelRequests = 0;
    std::mutex m_encoderLock;
};
