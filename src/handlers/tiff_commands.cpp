// The custom tags of saved TIFFs, and work on TIFF files that bypasses the image list.
#include "client/twain_client.h"
#include "dispatch/command_rows.h"
#include "handlers/command_families.h"

namespace {

bool SetTiffCustomTag(CTwainClient& client, int32_t tag, std::string_view value, bool isBase64) {
    return client.SetTiffCustomTag(tag, value, isBase64);
}

// The description of a failure names the source at fault.
Answer MergeTiff(CTwainClient& client, const std::string& sources, const std::string& destination) {
    if (client.MergeTiff(sources, destination)) return CreateResult(1);
    const std::string detail = client.GetErrorDetail();
    return CreateFailure(0, client.GetErrorCode(), detail.empty() ? client.GetCurrentErrorString() : detail);
}

}  // namespace

CommandFamily TiffCommands() {
    static const CommandRow rows[] = {
        Method("SetTiffCustomTag", SetTiffCustomTag),
        Method("ClearTiffCustomTag", &CTwainClient::ClearTiffCustomTag),
        Method("TiffPageCount", &CTwainClient::TiffPageCount),
        Method("SplitTiff", &CTwainClient::SplitTiff),
        Method("MergeTiff", MergeTiff, 0),
    };
    return rows;
}
