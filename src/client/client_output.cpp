// Images on their way out in memory: to the host, to the page, or enciphered for an upload.
#include <new>

#include "addons/pdf_front.h"
#include "client/index_list.h"
#include "client/twain_client.h"
#include "foundation/base64.h"
#include "foundation/blowfish.h"
#include "foundation/log.h"
#include "foundation/number_range.h"
#include "foundation/scope_exit.h"

namespace {

ErrorCode WriteEncrypted(const std::string& path, GlobalBlock file, std::string_view key) {
    CBlowfish cipher;
    if (!cipher.Initialize(AsBytes(key))) return ErrorCode::InvalidValue;

    const size_t size = file.size();
    const size_t paddedSize = CBlowfish::EncryptedSize(size);
    if (!file.Resize(paddedSize)) {
        Log(LogLevel::Error, "Out of memory at http received %d", static_cast<int>(paddedSize));
        return ErrorCode::LowMemory;
    }
    cipher.Encrypt(file.bytes().first(size), file);
    return WriteBufferToFile(path, file);
}

}  // namespace

// ---- One image, by number or uid ----

int32_t CTwainClient::FindImageNumber(const std::string& image) {
    const std::optional<uint32_t> number = ParseU32Text(image);
    return number ? static_cast<int32_t>(*number) : FindImageIdByUid(image);
}

GlobalBlock CTwainClient::GetImageDIP(const std::string& image, HostImageForm form) {
    const int32_t number = FindImageNumber(image);
    if (form == HostImageForm::CurrentDib) {
        const SharedDib dib = GetCurrentDibData(number);
        GlobalBlock copy = dib ? dib->Clone() : GlobalBlock();
        if (dib && !copy) Fail(ErrorCode::LowMemory);
        return copy;
    }
    GlobalBlock dib = CloneImageData(number);
    return dib && form == HostImageForm::BmpFile ? SaveAsBMPInMemory(dib) : std::move(dib);
}

GlobalBlock CTwainClient::GetImageByIndex(const std::string& image, const DisplayRequest& request) {
    return GetPng(FindImageNumber(image), request);
}

// ---- Encoding ----

GlobalBlock CTwainClient::SaveImagesAsBinary(std::string_view indexList, ImageFileType type) {
    const std::optional<std::vector<int32_t>> images = ResolveIndexList(indexList);
    return images ? EncodeImagesToBlob(*images, type) : GlobalBlock();
}

size_t CTwainClient::GetImageSizeWithSpecifiedType(int32_t number, ImageFileType type) {
    return EncodeImagesToBlob({&number, 1}, type).size();
}

GlobalBlock CTwainClient::SaveSelectedImagesToBytes(ImageFileType type, int32_t number, const std::string& path) {
    ReportStart();
    const ScopeExit reportEnd([this] { ReportEnd(); });
    if (!path.empty()) {
        return CheckFileAccess(path, NamedPathUse::File) ? ReadFileData(path) : GlobalBlock();
    }
    return number == kSelection ? SaveImagesAsBinary({}, type) : EncodeImagesToBlob({&number, 1}, type);
}

// ---- Base64 ----

std::optional<std::string> CTwainClient::EncodeAsText(ByteView file, const char* operation) {
    try {
        ClearError();
        return Base64Encode(file);
    } catch (const std::bad_alloc&) {
        LogDebug("Not enough memory to perform operation for function: %s.", operation);
        Fail(ErrorCode::LowMemory);
        return std::nullopt;
    }
}

std::optional<std::string> CTwainClient::SaveImagesToBase64Binary(std::string_view indexList, ImageFileType type) {
    ReportStart();
    const GlobalBlock file = SaveImagesAsBinary(indexList, type);
    return file ? EncodeAsText(file, "SaveImagesToBase64Binary") : std::nullopt;
}

GlobalBlock CTwainClient::ExchangeSelectedImagesBlob(GlobalBlock blob) {
    const std::scoped_lock lock(m_selectionLock);
    return std::exchange(m_selectedImagesBlob, std::move(blob));
}

size_t CTwainClient::GetSelectedImagesSize(ImageFileType type, const std::optional<std::string>& indexList) {
    ExchangeSelectedImagesBlob({});  // makes room for the new one
    if (indexList && indexList->empty()) {
        Fail(ErrorCode::InvalidIndex);
        return 0;
    }
    const std::optional<std::vector<int32_t>> images = ResolveIndexList(indexList.value_or(""));
    if (!images) return 0;
    GlobalBlock file = EncodeImagesToBlob(*images, type);
    const size_t size = file.size();
    ExchangeSelectedImagesBlob(std::move(file));
    return size;
}

std::optional<std::string> CTwainClient::SaveSelectedImagesToBase64Binary() {
    ReportStart();
    const GlobalBlock file = ExchangeSelectedImagesBlob({});
    if (file) return EncodeAsText(file, "CBrowserAddOnBase::SaveSelectedImagesToBase64BinaryInner");
    Fail(ErrorCode::SelectedImagesSizeNotCalled);
    return std::nullopt;
}

// ---- Uploads and documents ----

std::optional<uint32_t> CTwainClient::SaveImagesEncrypted(ImageFileType type, const std::string& path,
                                                          std::string_view key, std::string_view indexList) {
    GlobalBlock file = SaveImagesAsBinary(indexList, type);
    if (!file) return std::nullopt;

    const auto size = static_cast<uint32_t>(file.size());
    const ErrorCode code = WriteEncrypted(path, std::move(file), key);
    SetErrorCode(code);
    if (code != ErrorCode::Success) return std::nullopt;
    return size;
}

GlobalBlock CTwainClient::MergePDFDocuments(ByteView first, ByteView second, const std::string& secondPassword,
                                            const std::string& settings) {
    ClearError();
    CPDFAddOn pdf;
    pdf.SetCustomDllPath(GetSettings().pdfDllPath);
    auto merged = pdf.CombinerMergePdfPages(first, /*firstPassword=*/{}, second, secondPassword, settings);
    if (merged) return std::move(merged.value);

    SetErrorCode(ErrorCode::PdfFormatError, static_cast<int32_t>(::GetLastError()));
    SetErrorString(pdf.GetErrorString());
    LogDebug("Failed to merge pdf %d", ToInt(merged.code));
    return {};
}
