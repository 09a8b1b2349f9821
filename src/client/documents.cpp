// Loading files into the list, single pages of PDFs, and the add-ons' versions.
#include "addons/ocr_reader.h"
#include "addons/pdf_front.h"
#include "client/browser_add_on_base.h"
#include "foundation/file_version_info.h"

namespace {

constexpr size_t kMaxVersionLength = MAX_PATH - 1;

// What the front's operation gave. A failure is recorded with the module's own text.
template <class Operation>
auto AskPdfModule(CImageOperator& owner, Operation operation) {
    CPDFAddOn module;
    module.SetCustomDllPath(owner.GetSettings().pdfDllPath);
    auto result = operation(module);
    if (!result) owner.SetErrorString(module.GetErrorString());
    owner.SetErrorCode(result ? ErrorCode::Success : ErrorCode::PdfModuleFailed);
    return result;
}

}  // namespace

bool CBrowserAddOnBase::LoadImageFileByType(const FileChoice& file, ImageFileType type) {
    const int32_t countBefore = GetImageCount();
    const bool loaded = LoadImage(file, type);
    KeepingError([&] {
        if (loaded || GetImageCount() != countBefore)
            OnBufferChanged(nullptr, BufferChange::Content, SourceKind::kNone);
    });
    return loaded;
}

bool CBrowserAddOnBase::ConvertPDFToImage(const std::string& path) {
    if (!ConvertPDFFileToImages(path, GetSettings().pdfRead.ForImageConversion())) return false;
    KeepingError([this] { OnBufferChanged(nullptr, BufferChange::Content, SourceKind::kNone); });
    return true;
}

int32_t CBrowserAddOnBase::GetPDFPageCount(ByteView pdf, const std::string& password) {
    const auto count = AskPdfModule(*this, [&](CPDFAddOn& module) { return module.GetPDFPageCount(pdf, password); });
    return count ? static_cast<int32_t>(count.value) : -1;
}

GlobalBlock CBrowserAddOnBase::GetPDFPageImage(ByteView pdf, const std::string& password, int32_t pageIndex) {
    const uint32_t pages[] = {static_cast<uint32_t>(pageIndex)};
    return AskPdfModule(*this, [&](CPDFAddOn& module) { return module.SplitPdfPages(pdf, password, pages); }).value;
}

GlobalBlock CBrowserAddOnBase::JoinOnePagePdfs(std::span<const ByteView> pdfs) {
    return AskPdfModule(*this, [&](CPDFAddOn& module) { return module.JoinOnePagePdfs(pdfs); }).value;
}

std::optional<std::string> CBrowserAddOnBase::GetAddOnVersion(const std::string& name,
                                                              const std::optional<std::string>& modulePath) {
    switch (modulePath ? GetAddOnKindOfName(name) : AddOnType::None) {
    case AddOnType::Ocr: SetOCRDllPath(*modulePath); break;
    case AddOnType::Pdf: SetPDFDllPath(*modulePath); break;
    case AddOnType::OcrPro: SetOCRProDllPath(*modulePath); break;
    case AddOnType::Webcam: SetWebcamDllPath(*modulePath); break;
    default: break;
    }
    return GetAddOnVersionInner(name, modulePath.value_or(""), COCRReader::kDefaultLanguage);
}

std::optional<std::string> CBrowserAddOnBase::GetAddOnVersionInner(const std::string& name,
                                                                   const std::string& modulePath,
                                                                   std::string_view ocrLanguage) {
    const AddOnType type = GetAddOnKindOfName(name);
    if (type == AddOnType::None) {
        Fail(ErrorCode::InvalidValue);
        return std::nullopt;
    }

    CAddOnBase addOn(type);
    if (!IsExistingFile(addOn.GetFullPath())) addOn.SetDllFolder({}, modulePath);
    ClearError();
    const std::string version = CFileVersionInfo(addOn.GetFullPath()).GetFileVersion().substr(0, kMaxVersionLength);
    if (type != AddOnType::Ocr) return version;

    COCRReader reader;
    reader.SetLanguage(ocrLanguage);
    return version + '|' + std::to_string(GetFileSizeByPath(reader.GetLanguageDataPath()).value_or(0));
}
