// Images from a file, from Base64 or from the request's body; and that body stored as a file.
#include "client/twain_client.h"
#include "dispatch/command_rows.h"
#include "foundation/constants.h"
#include "foundation/log.h"
#include "foundation/paths.h"
#include "handlers/command_families.h"
#include "handlers/direct_file_access.h"
#include "handlers/new_image_answer.h"
#include "handlers/request_body.h"
#include "imageio/file_formats.h"

namespace {

// A flag whose wrong type is no error, but counts as false.
bool LenientFlag(const CommandStruct& command, size_t index) {
    return ParameterReader(command).Get<bool>(index);
}

// A package would be unpacked beside the library, unsigned and with the service's rights.
std::optional<Answer> RefusePackage(int32_t type) {
    const auto kind = static_cast<uint32_t>(type);
    if (kind < FileKind::kModulePackage || kind > FileKind::kAddOnPackage) return std::nullopt;
    LogDebug("OCR resources download API is deprecated. (received type is %d)", type);
    return CreateFailure(false, ErrorCode::ApiRemoved, ErrorMessageConstants::kApiRemoved);
}

// ---- Files and Base64 ----

Answer LoadImageEx(CommandCall& call, const std::string& path, ImageFileType type, int32_t fileEventMask,
                   std::optional<bool> detailed) {
    return BuildImageInfos(call, {fileEventMask, detailed.value_or(false)},
                           [&] { return call.client.LoadImageFromFile(path, type); });
}

Answer LoadImage(CommandCall& call, const std::string& path, int32_t fileEventMask, std::optional<bool> detailed) {
    const ImageFileType type = ImageTypeOfExtension(path).value_or(ImageFileType::Undetected);
    return LoadImageEx(call, path, type, fileEventMask, detailed);
}

Answer LoadImageFromBase64Binary(CommandCall& call, std::string_view text, int32_t type, int32_t fileEventMask) {
    if (auto refusal = RefusePackage(type)) return std::move(*refusal);
    return BuildImageInfos(call, {fileEventMask, LenientFlag(call.command, 3)},
                           [&] { return call.client.LoadImageFromBase64(text, type); });
}

// ---- The request's body ----

struct BytesRequest {
    SReceivedBytes received;
    NewImageOptions options;
    bool decodeAnyFormat = false;
};

constexpr size_t kShortFormCount = 4;
constexpr size_t kLongFormCount = 7;

BytesRequest ReadBytesRequest(ParameterReader& read, const CommandStruct& command) {
    BytesRequest request;
    request.received.size = read.Get<uint32_t>(0);
    request.received.offset = read.Get<uint32_t>(1);
    request.received.type = read.Get<int32_t>(2);
    request.received.path = read.Get<std::string>(3);
    if (read.Count() < kLongFormCount) return request;

    request.received.position = read.Get<uint32_t>(4);
    request.received.total = read.Get<uint32_t>(5);
    request.options.fileEventMask = read.Get<int32_t>(6);
    request.options.detailed = LenientFlag(command, 7) && request.received.total == 0;
    request.decodeAnyFormat = LenientFlag(command, 8);
    return request;
}

// Bytes that were announced and did not come are taken to have found no room on their way.
Answer RefuseLostBody(CTwainClient& client) {
    client.Fail(ErrorCode::LowMemory);
    Log(LogLevel::Error, "Not enough memory to perform operation. ErrorCode: -1002.");
    return CreateResult(false);
}

// Points `received` at the body, which is decoded first if it came as text. False when the bytes are not all there.
bool AttachBody(CommandStruct& command, SReceivedBytes& received) {
    if (!DecodeBody(command)) return false;
    received.body = command.body;
    received.size = command.body.size();
    return received.offset == 0;  // the size is the whole body's, so any offset leads beyond its end
}

Answer LoadImageFromBytes(CommandCall& call) {
    CommandStruct& command = call.command;
    ParameterReader read(command, kShortFormCount);
    BytesRequest request = ReadBytesRequest(read, command);
    SReceivedBytes& received = request.received;

    const bool isShortForm = read.Count() >= kShortFormCount && read.Count() < kLongFormCount;
    if (isShortForm && !command.body && received.size > 0) return RefuseLostBody(call.client);
    if (read.Failed()) return read.Refusal();
    if (!command.body) return RefuseParameterType();
    if (auto refusal = RefusePackage(received.type)) return std::move(*refusal);
    if (!HasAnnouncedLength(command, received.size)) return CreateTypeError();

    const bool writesFile = !received.path.empty();
    if (writesFile && !IsDirectFileAccessAllowed(call.task)) return RefuseDirectFileAccess();
    if (!AttachBody(command, received)) return CreateTypeError();
    if (writesFile) {
        // Resolving a relative path would pick the working folder of the service.
        received.path = IsAbsolutePath(received.path) ? GetCanonicalPath(received.path) : std::string();
        if (auto refusal = CheckDownloadPath(received.path)) return std::move(*refusal);
    }

    if (request.decodeAnyFormat) received.type = SReceivedBytes::kAnyCodecFormat;
    return BuildImageInfos(call, request.options, [&] { return call.client.LoadImageChunk(received); });
}

}  // namespace

CommandFamily LoadCommands() {
    static const CommandRow rows[] = {
        Method("LoadImage", LoadImage),
        Method("LoadImageEx", LoadImageEx),
        Method("LoadImageFromBase64Binary", LoadImageFromBase64Binary, 0),
        {"LoadImageFromBytes", LoadImageFromBytes},
        Property("IfShowFileDialog", &CTwainClient::GetIfShowFileDialog, &CTwainClient::SetIfShowFileDialog),
    };
    return rows;
}
