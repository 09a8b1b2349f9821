// Single settings of the source and the session, and what is known about the last transfer.
#include "client/twain_client.h"
#include "dispatch/command_rows.h"
#include "handlers/command_families.h"

namespace {

// What the two properties that have no zero answer beside their error.
constexpr int kUnread = 1;

}  // namespace

// A property that the client has a getter and a setter for, both named after it.
#define READ_WRITE(name) Property(#name, &CTwainClient::Get##name, &CTwainClient::Set##name)
#define READ_ONLY(name) Method(#name, &CTwainClient::Get##name)

CommandFamily ScanPropertyCommands() {
    using Client = CTwainClient;
    static const CommandRow rows[] = {
        // Capabilities
        READ_WRITE(BitDepth),
        READ_WRITE(Brightness),
        READ_WRITE(Contrast),
        READ_WRITE(IfAutoBright),
        READ_WRITE(IfAutoDiscardBlankpages),
        READ_WRITE(IfAutoFeed),
        READ_WRITE(IfAutoScan),
        READ_WRITE(IfAutomaticBorderDetection),
        READ_WRITE(IfAutomaticDeskew),
        READ_WRITE(IfDuplexEnabled),
        READ_WRITE(IfFeederEnabled),
        READ_WRITE(IfShowIndicator),
        READ_WRITE(PageSize),
        READ_WRITE(PixelFlavor),
        READ_WRITE(PixelType),
        READ_WRITE(Resolution),
        READ_WRITE(Unit),
        IntProperty("TransferMode", &Client::GetTransferMode, &Client::SetTransferMode),
        Property(
            "XferCount", [](Client& client) { return client.GetXferCount().value_or(kUnread); }, &Client::SetXferCount),
        READ_ONLY(Duplex),
        READ_ONLY(IfDeviceOnline),
        READ_ONLY(IfFeederLoaded),
        READ_ONLY(IfPaperDetectable),
        READ_ONLY(IfUIControllable),

        // Options of the session
        READ_WRITE(AutoCreateFolder),
        READ_WRITE(IfDeleteFileFromTWAINCameraAfterAcquire),
        READ_WRITE(IfDisableSourceAfterAcquire),
        READ_WRITE(IfModalUI),
        READ_WRITE(IfShowCancelDialogWhenImageTransfer),
        READ_WRITE(IfShowUI),

        // Options of encoding
        READ_WRITE(IfTiffMultiPage),
        READ_WRITE(JPEGQuality),
        IntProperty("TIFFCompressionType", &Client::GetTIFFCompressionType, &Client::SetTIFFCompressionType),

        // The last transfer
        READ_ONLY(ImageBitsPerPixel),
        READ_ONLY(ImageLength),
        READ_ONLY(ImagePixelType),
        Method("ImageWidth", &Client::GetTransferImageWidth),
        Method("ImageXResolution", &Client::GetTransferXResolution),
        Method("ImageYResolution", &Client::GetTransferYResolution),
        READ_ONLY(ImageLayoutFrameLeft),
        READ_ONLY(ImageLayoutFrameTop),
        READ_ONLY(ImageLayoutFrameRight),
        READ_ONLY(ImageLayoutFrameBottom),
        IntProperty("ImageLayoutDocumentNumber", &Client::GetImageLayoutDocumentNumber),
        IntProperty("ImageLayoutPageNumber", &Client::GetImageLayoutPageNumber),
        IntProperty("ImageLayoutFrameNumber", &Client::GetImageLayoutFrameNumber),
        READ_ONLY(MagData),
        Method("MagType", [](Client& client) { return client.GetMagType().value_or(kUnread); }),
    };
    return rows;
}
