#include "handlers/upload_data.h"

#include <array>

#include "client/twain_client.h"
#include "foundation/constants.h"
#include "foundation/digest.h"
#include "foundation/identifiers.h"
#include "foundation/log.h"
#include "foundation/string_utils.h"
#include "service/environment.h"

namespace {

// Empty when the generator fails.
std::string NewUploadKey() {
    constexpr size_t kLength = 34;
    constexpr std::array<std::string_view, 3> kClasses = {"ABCDEFGHIJKLMNOPQRSTUVWXYZ", "abcdefghijklmnopqrstuvwxyz",
                                                          "0123456789"};
    std::array<uint32_t, kLength> draws;
    if (!RandomBytes(MutableBytesOf(draws))) return {};

    std::string key;
    for (const uint32_t draw : draws) {
        const std::string_view characters = kClasses[draw % kClasses.size()];
        key += characters[draw / kClasses.size() % characters.size()];
    }
    return key;
}

bool Publish(CommandCall& call, const UploadDataRequest& request, const std::string& id) {
    const HostUploadMapFunction uploadMap = call.command.host.uploadMap;
    if (!uploadMap) return call.client.Fail(ErrorCode::MethodNotSupported);

    const std::string path = GetUploadFolder() + id;
    const std::string key = NewUploadKey();
    HostUploadRecord record{};
    if (id.empty() || key.empty() || !CopyToFixedText(record.path, path) || !CopyToFixedText(record.key, key)) {
        return call.client.Fail(ErrorCode::GeneralFailure);
    }

    const std::optional<uint32_t> size = call.client.SaveImagesEncrypted(request.type, path, key, request.indexList);
    if (!size) return false;
    record.size = *size;
    const std::string route = HOST_UPLOAD_MAP_ROUTE + id;
    uploadMap(request.hostText1.c_str(), request.hostText2.c_str(), route.c_str(), &record, sizeof record);
    return true;
}

}  // namespace

Answer PublishUploadData(CommandCall& call, const UploadDataRequest& request) {
    if (request.indexList.empty()) {
        LogDebug("Invalid images index.");
        return CreateFailure(false, ErrorCode::InvalidIndices, ErrorMessageConstants::kInvalidIndices);
    }
    const std::string id = NewUuidString();
    return CreateResult(Publish(call, request, id), id);
}
