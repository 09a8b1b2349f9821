// What happens to a page's path before anything is written to it.
#include <algorithm>

#include "foundation/folders.h"
#include "foundation/log.h"
#include "foundation/paths.h"
#include "foundation/string_utils.h"
#include "foundation/text_encoding.h"
#include "imageio/file_dialogs.h"
#include "imageio/file_formats.h"
#include "imageio/image_operator.h"

namespace {

SaveDialogOptions SaveDialogFor(const std::string& path, ImageFileType type, ExtensionPolicy policy) {
    SaveDialogOptions options{
        .filters = BuildSaveFilter(type, policy),
        .filterIndex = 1,
        .initialFolder = std::string(GetParentFolder(path)),
        .fileName = path,
        .overwritePrompt = true,
    };
    if (policy == ExtensionPolicy::Enforce) options.defaultExtension = DefaultExtension(type);
    return options;
}

}  // namespace

std::optional<std::string> CImageOperator::PrepareSavePath(const FileChoice& file, ImageFileType type) {
    std::optional<std::string> path = WithBackslashes(file.path);
    if (!IsPathFreeOfParentRefs(*path)) {
        Fail(ErrorCode::SaveFileDenied);
        return std::nullopt;
    }
    if (!CheckPathLength(*path)) return std::nullopt;

    if (ShowsDialog(file.dialog)) {
        path = GetSavedFilePath(SaveDialogFor(*path, type, ParseExtensionPolicy(GetSettings().fileExtensionPolicy)));
        if (!path) return std::nullopt;
    }
    if (TrimCharBothEnds(*path, ' ').empty()) {
        LogDebug("Invalid file path %s", path->c_str());
        Fail(ErrorCode::FileWriteError);
        return std::nullopt;
    }
    ClearError();
    return path;
}

std::string CImageOperator::CheckSavePath(std::string path, ImageFileType type) const {
    return WithExtensionOf(type, std::move(path), ParseExtensionPolicy(GetSettings().fileExtensionPolicy));
}

// The path at which a file of that type can now be written.
std::optional<std::string> CImageOperator::PrepareImageFile(const FileChoice& file, ImageFileType type) {
    auto path = PrepareSavePath(file, type);
    return path ? FinishSavePath(std::move(*path), type) : std::nullopt;
}

// A save is held to the rule for every file that a page names for writing, under the name that it will have, whether
// the page or the user in the dialog chose it, and before any folder is made for it.
std::optional<std::string> CImageOperator::FinishSavePath(std::string path, ImageFileType type) {
    path = CheckSavePath(std::move(path), type);
    if (!CheckPathLength(path)) return std::nullopt;
    std::optional<std::string> admitted = AdmitWritePath(path);
    if (!admitted || !PrepareFolderOf(*admitted, "PrepareImageFile")) return std::nullopt;
    if (IsFileWritable(*admitted)) return admitted;
    FailWithLastError(ErrorCode::FileWriteError);
    return std::nullopt;
}

bool CImageOperator::PrepareFolderOf(const std::string& path, const char* operation) {
    if (!CheckSaveFolder(path)) return false;
    if (OpenFolderToWriteIn(path)) return true;
    LogTrace("CImageOperator::%s cannot open or create destination folder %lu\r\n", operation, ::GetLastError());
    return false;
}

bool CImageOperator::CheckPathLength(const std::string& path) {
    if (Utf8ToWString(path).size() < MAX_PATH) return true;
    return Fail(MakeSystemErrorCode(ERROR_FILENAME_EXCED_RANGE), ERROR_FILENAME_EXCED_RANGE);
}

// Sends a document to the worker, unless it is the service's own file in its cache folder, which the worker may have no
// right to. That folder is in the home, so a page that names a path there is refused as for any other place in it.
CImageOperator::DocumentTarget CImageOperator::RouteDocumentSave(MemberId operation, const FileChoice& file,
                                                                 const SaveRequest& request, ImageFileType type) {
    if (file.isServiceFile && IsPathInCacheFolder(file.path)) return {.path = file.path};
    const FileDialog dialog = ShowsDialog(file.dialog) ? FileDialog::Always : FileDialog::Never;
    const auto answer = TryOperationInNewProcess(ToRecord(operation, request), dialog);
    if (answer) return {.savedByWorker = answer->succeeded};
    return {.path = PrepareImageFile({file.path, dialog}, type)};
}
