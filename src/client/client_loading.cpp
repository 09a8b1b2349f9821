// Images that come from a file, from the page or from the host.
#include "client/twain_client.h"
#include "foundation/base64.h"
#include "foundation/log.h"
#include "foundation/string_utils.h"
#include "imaging/dib.h"

namespace {

// The source kind of the pages of a SReceivedBytes::kAnyCodecFormat.
constexpr int32_t kDecodedForPage = 3006;

bool IsInstallablePackage(uint32_t kind) {
    return kind == FileKind::kModulePackage || kind == FileKind::kOcrLanguagePackage;
}

int32_t PercentReceived(const SReceivedBytes& chunk) {
    const uint64_t received = uint64_t{chunk.position} + chunk.size;
    if (received >= chunk.total) return 100;
    return static_cast<int32_t>(static_cast<double>(received) / chunk.total * 100);
}

}  // namespace

bool CTwainClient::LoadImageFromFile(const std::string& path, ImageFileType type) {
    const std::optional<FileChoice> file = PassFileGate(path, NamedPathUse::File, /*dialogIsConsent=*/path.empty());
    if (!file) return false;
    ReportStart();
    return LoadImageFileByType(*file, type);
}

bool CTwainClient::LoadImageFromBytes(ByteView file) {
    ClearError();
    const ImageFileType type = GetImageTypeFromBytes(file);
    if (type == ImageFileType::Undetected) return Fail(ErrorCode::ImageReadError);
    if (type == ImageFileType::Pdf) return LoadImageFromBytesInProcess(file, FileKind::kPdfToImages);
    return LoadFromBytes(file, type);
}

bool CTwainClient::LoadImageFromMemory(const SReceivedBytes& received) {
    ClearError();
    if (uint64_t{received.offset} + received.size > received.body.size()) return Fail(ErrorCode::InvalidValue);
    const ByteView bytes = received.body.subspan(received.offset, received.size);

    if (received.type == SReceivedBytes::kAnyCodecFormat) return LoadImageWithDll(bytes, kDecodedForPage);
    const auto kind = static_cast<uint32_t>(received.type);
    if (kind == FileKind::kAddOnPackage) return Fail(ErrorCode::ImageReadError);
    if (!IsInstallablePackage(kind) && received.path.empty()) return LoadImageFromBytes(bytes);

    return CheckFileAccess() && SaveFile({.path = received.path,
                                          .bytes = bytes,
                                          .kind = IsInstallablePackage(kind) ? kind : FileKind::kFileChunk,
                                          .offset = received.position,
                                          .total = received.total});
}

bool CTwainClient::LoadImageChunk(const SReceivedBytes& received) {
    ReportStart();
    const bool loaded = LoadImageFromMemory(received);
    OnOperateStatus({}, PercentReceived(received));
    return loaded;
}

bool CTwainClient::LoadImageFromBase64(std::string_view text, int32_t type) {
    ReportStart();
    const GlobalBlock file = Base64DecodeToBlock(text);
    if (!file) return Fail(ErrorCode::LowMemory);
    return LoadImageChunk({.body = file, .size = static_cast<uint32_t>(file.size()), .type = type});
}

AddedImage CTwainClient::OnBitmapAcquired(uint32_t sourceKind, ByteView file) {
    GlobalBlock dib = LoadImageToDIBFromMem(file);
    if (!dib || !ConvertTo24BitBmp(dib)) return {.number = ToInt(GetErrorCode())};
    const BITMAPINFOHEADER header = GetDibHeader(dib);

    LogDebug("OnBitmapAcquired from %d", sourceKind);
    const AddedImage added = AddImage({std::move(dib), sourceKind}).value_or(AddedImage());
    if (sourceKind == SourceKind::kHost && added.number != kNoImage) {
        const std::string info =
            GenerateImageInfoInJson(ImageInfoOfHeader(header), {.documentNumber = SImageLayout::kNoDocument});
        m_evtPostTransferAsync.Invoke(FormatString(R"({"imageId":%d,"imageInfo":%s})", added.number, info.c_str()));
    }
    return added;
}

// In a client of its own, so that the pages neither enter this list nor raise its events.
GlobalBlock CTwainClient::ConvertToDIB(ByteView file) {
    CTwainClient decoder;
    const SPeer peer = GetPeer();
    decoder.SetDomain(peer.origin);
    decoder.m_links.SetClientProcess(peer.process);  // a PDF is read with the user's rights, not the service's
    decoder.ChangeSettings([this](SOperatorSettings& settings) { settings.pdfRead = GetSettings().pdfRead; });

    decoder.LoadImageFromBytes(file);
    GlobalBlock dib = decoder.GetErrorCode() == ErrorCode::Success ? decoder.DetachImage(0) : GlobalBlock();
    TakeErrorOf(decoder);
    return dib;
}
