// Images that come from a file, from the page or from the host.
#include <algorithm>
#include <functional>
#include <limits>
#include <optional>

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

// A decoder that hands each page on as soon as its list has taken it, and so holds none.
class PageRelay final : public CTwainClient {
public:
    using Take = std::function<void(GlobalBlock)>;
    void SetTake(Take take) { m_take = std::move(take); }

private:
    void OnBufferChanged(const GlobalBlock* dib, BufferChange kind, uint32_t /*sourceKind*/) override {
        if (kind == BufferChange::Content && dib && m_take) m_take(DetachImage(0));
    }

    Take m_take;
};

// A load that fails hands the pages before the one that failed on, in their order: the module passes no page over, and
// the list refuses a page only at its end, which ends the load. Gives how many pages, from the first, have been made.
size_t RelayJoinedPages(PageRelay& decoder, ByteView joined, size_t count,
                        const std::function<void(size_t, GlobalBlock)>& take) {
    size_t made = 0;
    decoder.SetTake([&](GlobalBlock dib) {
        if (made < count) take(made, std::move(dib));
        ++made;
    });
    decoder.LoadImageFromBytes(joined);
    decoder.SetTake({});
    return std::min(made, count);
}

// The first page of what `load` loads whole, as ConvertToDIB gives it; else a false block.
GlobalBlock RelayFirstPage(PageRelay& decoder, const std::function<void()>& load) {
    std::optional<GlobalBlock> first;
    decoder.SetTake([&](GlobalBlock dib) {
        if (!first) first = std::move(dib);
    });
    load();
    decoder.SetTake({});
    return first && decoder.GetErrorCode() == ErrorCode::Success ? std::move(*first) : GlobalBlock();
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

// ---- Decoding in a client of its own, so that the pages neither enter this list nor raise its events ----

void CTwainClient::PrepareDecoder(CTwainClient& decoder) const {
    const SPeer peer = GetPeer();
    decoder.SetDomain(peer.origin);
    decoder.m_links.SetClientProcess(peer.process);  // a PDF is read with the user's rights, not the service's
    decoder.ChangeSettings([this](SOperatorSettings& settings) { settings.pdfRead = GetSettings().pdfRead; });
}

GlobalBlock CTwainClient::ConvertToDIB(ByteView file) {
    CTwainClient decoder;
    PrepareDecoder(decoder);
    decoder.LoadImageFromBytes(file);
    GlobalBlock dib = decoder.GetErrorCode() == ErrorCode::Success ? decoder.DetachImage(0) : GlobalBlock();
    TakeErrorOf(decoder);
    return dib;
}

// The pages are joined into one PDF, which the decoder's worker loads as any other. Where that load fails, the page
// that failed is made once more on its own, so that it fails as it would have alone, and the pages after it are joined
// again; once a joined load gives nothing, the rest go one at a time. The decoder holds no page, and so sets no memory
// limit of its own: the list that takes them holds them to its own.
void CTwainClient::ConvertPdfPagesToDIBs(std::span<const ByteView> pdfs,
                                         const std::function<void(size_t, GlobalBlock)>& take) {
    PageRelay decoder;
    PrepareDecoder(decoder);
    decoder.SetBufferMemoryLimit(std::numeric_limits<uint32_t>::max());
    bool joinedLoadsServe = true;
    for (size_t next = 0; next < pdfs.size();) {
        const size_t count = pdfs.size() - next;
        size_t made = 0;
        if (joinedLoadsServe && count > 1) {
            const GlobalBlock joined = JoinOnePagePdfs(pdfs.subspan(next, count));
            made = joined ? RelayJoinedPages(decoder, joined, count,
                                             [&](size_t page, GlobalBlock dib) { take(next + page, std::move(dib)); })
                          : 0;
            joinedLoadsServe = made > 0;
        }
        next += made;
        if (made == count) continue;
        take(next, RelayFirstPage(decoder, [&] { decoder.LoadImageFromBytes(pdfs[next]); }));
        ++next;
    }
    TakeErrorOf(decoder);
}

GlobalBlock CTwainClient::DecodeInFileWorker(ByteView file) {
    // The signature alone is read here; the worker's decoder goes by the content.
    const ImageFileType type = GetImageTypeFromBytes(file);
    if (type == ImageFileType::Undetected) {
        Fail(ErrorCode::ImageReadError);
        return {};
    }
    PageRelay decoder;
    PrepareDecoder(decoder);
    decoder.SetBufferMemoryLimit(std::numeric_limits<uint32_t>::max());
    const uint32_t kind = type == ImageFileType::Pdf ? FileKind::kPdfToImages : static_cast<uint32_t>(type);
    GlobalBlock dib = RelayFirstPage(decoder, [&] { decoder.LoadImageFromBytesInProcess(file, kind); });
    TakeErrorOf(decoder);
    return dib;
}
