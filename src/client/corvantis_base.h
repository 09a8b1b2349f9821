// CCorvantisBase: the link of the client chain that moves images between the list and an FTP server.
//
// A transfer runs on a thread of its own while the caller waits and pumps its window messages; encoding, decoding and
// every error belong to the caller's thread. Several threads may transfer at once. A download that fails adds no image
// that it has not decoded whole, and an upload that fails leaves the remote path as it was (see ftp_client.h). A
// transfer fails once nothing has moved for the time-out that the settings give its direction.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/transfer_settings.h"

namespace UploadDownload::WinInet {
class CUploadData;
struct STransferState;
struct STransferOutcome;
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

    // From any thread: ends every transfer that has begun, at once, and no later one. A transfer ended so is given up
    // on: its connection is closed, what an upload has left on the server is taken down, and a thread that still waits
    // on the server counts in the share of the page's origin.
    void SetCancel();
    // The same, for the transfers that begin later too: the client is going.
    void EndTransfers();

    // The image numbers of a list that the page wrote; nothing, with the error InvalidParameterType, for a list that
    // cannot be read, which must change nothing.
    std::optional<std::vector<int32_t>> ReadIndexList(std::string_view text);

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
    // The origin of the page, by which the transfers that were given up are counted; empty without one.
    virtual std::string TransferOrigin() const { return {}; }

private:
    using TransferListener = std::function<bool(const UploadDownload::WinInet::STransferState&)>;
    class CCancelWatch;

    bool StartUpload(const SRemoteFile& file, ImageNumbers images, ImageFileType type);
    std::optional<UploadDownload::WinInet::CUploadData> EncodeImagesForUpload(ImageNumbers images, ImageFileType type);
    TransferListener MakeTransferListener(int32_t startingNotice, const CCancelWatch& cancel);
    void SetTransferError(const UploadDownload::WinInet::STransferOutcome& outcome);
    bool FinishTransfer(bool succeeded);

    std::mutex m_cancelLock;
    std::vector<const CCancelWatch*> m_cancelWatches;  // of the transfers that have begun
    bool m_transfersEnded = false;
    std::mutex m_encoderLock;
};
