// Images to and from an FTP server, and the settings of those transfers.
#include "client/twain_client.h"
#include "dispatch/command_rows.h"
#include "handlers/command_families.h"
#include "handlers/new_image_answer.h"
#include "imageio/file_formats.h"

namespace {

using Text = const std::string&;

Answer FTPDownloadEx(CommandCall& call, Text server, Text path, ImageFileType type,
                     std::optional<int32_t> fileEventMask, std::optional<bool> detailed) {
    return BuildImageInfos(call, {fileEventMask.value_or(-1), detailed.value_or(false)}, [&] {
        return call.client.FTPDownloadToBuffer({server, path}, type);
    });
}

Answer FTPDownload(CommandCall& call, Text server, Text path, std::optional<int32_t> fileEventMask,
                   std::optional<bool> detailed) {
    const ImageFileType type = ImageTypeOfExtension(path).value_or(ImageFileType::ByExtension);
    return FTPDownloadEx(call, server, path, type, fileEventMask, detailed);
}

bool FTPUpload(CTwainClient& client, Text server, int32_t image, Text path) {
    return client.FTPUpload({server, path}, image);
}

bool FTPUploadEx(CTwainClient& client, Text server, int32_t image, Text path, ImageFileType type) {
    return client.FTPUploadEx({server, path}, image, type);
}

bool FTPUploadAllAsMultiPageTIFF(CTwainClient& client, Text server, Text path) {
    return client.FTPUploadAllAsMultiPageTIFF({server, path});
}

bool FTPUploadAllAsPDF(CTwainClient& client, Text server, Text path) {
    return client.FTPUploadAllAsPDF({server, path});
}

bool FTPUploadAsMultiPageTIFF(CTwainClient& client, Text server, Text path, Text images) {
    return client.FTPUploadAsMultiPageTIFF({server, path}, images);
}

bool FTPUploadAsMultiPagePDF(CTwainClient& client, Text server, Text path, Text images) {
    return client.FTPUploadAsMultiPagePDF({server, path}, images);
}

// The password is write-only.
std::string GetFTPPassword(CTwainClient&) {
    return {};
}

}  // namespace

CommandFamily FtpCommands() {
    static const CommandRow rows[] = {
        Property("FTPUserName", &CTwainClient::GetFTPUserName, &CTwainClient::SetFTPUserName),
        Property("FTPPassword", GetFTPPassword, &CTwainClient::SetFTPPassword),
        IntProperty("FTPPort", &CTwainClient::GetFTPPort, &CTwainClient::SetFTPPort),
        Property("IfPASVMode", &CTwainClient::GetIfPASVMode, &CTwainClient::SetIfPASVMode),
        Property("IfSSL", &CTwainClient::GetIfSSL, &CTwainClient::SetIfSSL),
        Property("ProxyServer", &CTwainClient::GetProxyServer, &CTwainClient::SetProxyServer),
        Property("IfShowProgressBar", &CTwainClient::GetIfShowProgressBar, &CTwainClient::SetIfShowProgressBar),
        IntProperty("MaxUploadImageSize", &CTwainClient::GetMaxUploadImageSize, &CTwainClient::SetMaxUploadImageSize),
        IntProperty("InternetReceiveTimeout", &CTwainClient::GetInternetReceiveTimeout,
                    &CTwainClient::SetInternetReceiveTimeout),
        IntProperty("InternetSendTimeout", &CTwainClient::GetInternetSendTimeout,
                    &CTwainClient::SetInternetSendTimeout),

        Method("FTPDownload", FTPDownload),
        Method("FTPDownloadEx", FTPDownloadEx),
        Method("FTPUpload", FTPUpload),
        Method("FTPUploadEx", FTPUploadEx),
        Method("FTPUploadAllAsMultiPageTIFF", FTPUploadAllAsMultiPageTIFF),
        Method("FTPUploadAllAsPDF", FTPUploadAllAsPDF),
        Method("FTPUploadAsMultiPageTIFF", FTPUploadAsMultiPageTIFF),
        Method("FTPUploadAsMultiPagePDF", FTPUploadAsMultiPagePDF),
    };
    return rows;
}
