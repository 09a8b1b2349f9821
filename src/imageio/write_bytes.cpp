// Bytes that a page sends to be stored as they are: blobs, files in one piece or in chunks, and add-on packages.
#include "addons/module_shelf.h"
#include "addons/zip_extractor.h"
#include "foundation/atomic_file.h"
#include "foundation/files.h"
#include "foundation/folders.h"
#include "foundation/log.h"
#include "foundation/paths.h"
#include "foundation/scope_exit.h"
#include "foundation/string_utils.h"
#include "imageio/image_operator.h"
#include "service/environment.h"
#include "service/write_rule.h"

namespace {

// For the calls in progress to end, before the modules can be let go.
constexpr uint32_t kModulesInUseTimeoutMs = 60'000;

bool IsPackage(uint32_t kind) {
    return kind >= FileKind::kModulePackage && kind <= FileKind::kAddOnPackage;
}

bool IsWrittenFormat(ImageFileType type) {
    return type >= ImageFileType::Bmp && type <= ImageFileType::Pdf;
}

std::optional<ImageFileType> TypeOfBlob(std::string_view path, ByteView bytes) {
    const ImageFileType type = DetectImageFormat(bytes);
    if (IsWrittenFormat(type)) return type;
    if (type == ImageFileType::Unknown && EndsWith(path, ".txt", Case::Insensitive)) return ImageFileType::Text;
    return std::nullopt;
}

}  // namespace

bool CImageOperator::SaveBlobToFile(const std::string& path, ByteView bytes) {
    const auto type = TypeOfBlob(path, bytes);
    if (!type) return Fail(ErrorCode::SaveFileDenied);
    const WriteRequest request{path, bytes, static_cast<uint32_t>(*type)};
    if (const auto answer = TryOperationInNewProcess(ToRecord(MemberId::SaveBlobToFile, request))) {
        return answer->succeeded;
    }

    auto target = PrepareSavePath({path, FileDialog::Always}, *type);
    if (target) target = FinishSavePath(std::move(*target), *type);
    if (!target || !WriteReceivedBytes(*target, request)) return false;
    FirePostLoadEvent(*target, *type, Occasion::FileSaved);
    return true;
}

bool CImageOperator::SaveFile(const WriteRequest& request) {
    if (IsPackage(request.kind)) return InstallPackage(request);
    if (request.total != 0 && request.offset + request.bytes.size() > request.total)
        return Fail(ErrorCode::InvalidValue);
    if (const auto answer = TryOperationInNewProcess(ToRecord(MemberId::SaveFile, request))) return answer->succeeded;

    const auto type = static_cast<ImageFileType>(request.kind);
    const auto target = IsWrittenFormat(type) ? PrepareSavePath(request.path, type) : request.path;
    return target && CheckPathLength(*target) && WriteReceivedBytes(*target, request);
}

// The first chunk replaces the file; the others go into it at their offsets, through the handle that was judged.
bool CImageOperator::WriteReceivedBytes(const std::string& path, const WriteRequest& request) {
    if (request.offset != 0) {
        const UniqueHandle file = OpenAdmittedFile(
            path, FileUse::Write, GENERIC_WRITE | DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES);
        if (!file) return false;
        if (SeekFile(file.get(), request.offset) && WriteAll(file.get(), request.bytes)) return Succeed();
        FailWithSystemError();
        DeleteOpenFile(file.get());  // a failed write leaves no file half-made
        return false;
    }
    return WriteJudgedFileAtomically(path, [&](HANDLE file) { return WriteAll(file, request.bytes); });
}

// The folder is judged as opened, made where it is missing, and the temporary file is made in it and renamed into place
// relative to that very folder, so that a folder on the way swapped for a link since the path was judged takes no write
// elsewhere. `finish` runs on the file in place, as for attributes that would forbid writing or renaming it.
bool CImageOperator::WriteJudgedFileAtomically(const std::string& target, const std::function<bool(HANDLE)>& write,
                                               const std::function<void(HANDLE)>& finish) {
    const UniqueHandle folder = OpenFolderToWriteIn(target);
    if (!folder || !ClearReadOnlyInPlace(folder.get(), GetFileName(target))) return false;
    UniqueHandle temporary = CreateFileInFolder(folder.get(), MakeTemporaryName(target),
                                                GENERIC_WRITE | DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES);
    if (!temporary) return FailWithSystemError();
    if (write(temporary.get()) && ::FlushFileBuffers(temporary.get()) &&
        RenameIntoFolder(temporary.get(), folder.get(), GetFileName(target))) {
        if (finish) finish(temporary.get());
        return Succeed();
    }
    FailWithSystemError();
    DeleteOpenFile(temporary.get());
    return false;
}

bool CImageOperator::InstallPackage(const WriteRequest& request) {
    SetErrorString({});
    // Chunks of a package are not collected: only one that ends it is looked at.
    const bool isChunk = request.offset != 0 || request.total != 0;
    if (isChunk && request.offset + request.bytes.size() != request.total) return Succeed();

    const std::string folder =
        GetModuleFolder() + (request.kind == FileKind::kOcrLanguagePackage ? "VelmaricOCR\\" : "");
    const std::string package = FormatString("%saddondownload%lu.zip", folder.c_str(), ::GetTickCount());
    const ScopeExit deletePackage([&package] { DeleteFileUtf8(package); });

    const ErrorCode written = WriteBufferToFile(package, request.bytes);
    LogDebug("SaveFile file %s, %d, %lu", package.c_str(), ToInt(written), ::GetLastError());
    if (written != ErrorCode::Success) return FailWithLastError(written);

    ZipExtractor extractor;
    const std::optional<bool> extracted = [&]() -> std::optional<bool> {
        // The file of a loaded module cannot be replaced, and where it can, the old code would run on.
        const ModuleReplacement replacement(kModulesInUseTimeoutMs);
        if (!replacement.IsUnderWay()) return std::nullopt;
        return extractor.CheckAndExtractZip(package, folder, ZipLayout::KeepFolders);
    }();
    if (!extracted) {
        SetErrorString("The modules are in use.");
        return Fail(ErrorCode::AddOnFailed);
    }
    LogDebug("Unzip file %d, %s", 0, extractor.Message().c_str());
    if (*extracted) return Succeed();
    SetErrorString(extractor.Message());
    return Fail(ErrorCode::AddOnFailed);
}
