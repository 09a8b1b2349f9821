// Single settings of the source and the session, and what is known about the last transfer.
#include <mutex>

#include "client/twain_client.h"
#include "dispatch/command_rows.h"
#include "dispatch/twain_task.h"
#include "handlers/command_families.h"

namespace {

// What the two properties that have no zero answer beside their error.
constexpr int kUnread = 1;

struct CapabilityTurn {
    std::mutex lock;
};

// Capabilities pass through the client's one work area, and a page's commands run on several queues. Without turns,
// two that are asked for at once would get each other's values.
CommandRow InTurn(CommandRow row) {
    return {row.name, [handler = std::move(row.handler)](CommandCall& call) {
                const std::scoped_lock turn(call.task.State<CapabilityTurn>().lock);
                return handler(call);
            }};
}

}  // namespace

// A property that the client has a getter and a setter for, both named after it.
#define READ_WRITE(name) Property(#name, &CTwainClient::Get##name, &CTwainClient::Set##name)
#define READ_ONLY(name) Method(#name, &CTwainClient::Get##name)

CommandFamily ScanPropertyCommands() {
    using Client = CTwainClient;
    static const CommandRow rows[] = {
        // Capabilities
        InTurn(READ_WRITE(BitDepth)),
        InTurn(READ_WRITE(Brightness)),
        InTurn(READ_WRITE(Contrast)),
        InTurn(READ_WRITE(IfAutoBright)),
        InTurn(READ_WRITE(IfAutoDiscardBlankpages)),
        InTurn(READ_WRITE(IfAutoFeed)),
        InTurn(READ_WRITE(IfAutoScan)),
        InTurn(READ_WRITE(IfAutomaticBorderDetection)),
        InTurn(READ_WRITE(IfAutomaticDeskew)),
        InTurn(READ_WRITE(IfDuplexEnabled)),
        InTurn(READ_WRITE(IfFeederEnabled)),
        InTurn(READ_WRITE(IfShowIndicator)),
        InTurn(READ_WRITE(PageSize)),
        InTurn(READ_WRITE(PixelFlavor)),
        InTurn(READ_WRITE(PixelType)),
        InTurn(READ_WRITE(Resolution)),
        InTurn(READ_WRITE(Unit)),
        InTurn(IntProperty("TransferMode", &Client::GetTransferMode, &Client::SetTransferMode)),
        InTurn(Property(
            "XferCount", [](Client& client) { return client.GetXferCount().value_or(kUnread); },
            &Client::SetXferCount)),
        InTurn(READ_ONLY(Duplex)),
        InTurn(READ_ONLY(IfDeviceOnline)),
        InTurn(READ_ONLY(IfFeederLoaded)),
        InTurn(READ_ONLY(IfPaperDetectable)),
        InTurn(READ_ONLY(IfUIControllable)),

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
