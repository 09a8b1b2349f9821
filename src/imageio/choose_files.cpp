// Asking the user for files, and telling the page what came of it.
#include "foundation/win32.h"

#include <commdlg.h>

#include "foundation/log.h"
#include "foundation/paths.h"
#include "foundation/string_utils.h"
#include "imageio/file_dialogs.h"
#include "imageio/image_operator.h"

std::optional<std::vector<std::string>> CImageOperator::ShowFileDialog(const FileDialogRequest& request) {
    if (const auto answer = TryOperationInNewProcess(ToRecord(MemberId::ShowFileDialog, request))) {
        const auto joined = DataOf<std::string>(*answer);
        if (!joined) return std::nullopt;
        return SplitString(*joined, '|');
    }

    const std::string initialPath = WithBackslashes(request.initialPath);
    if (!request.save) {
        return GetOpenFilePath({.filters = ParseFileFilter(request.filter),
                                .filterIndex = request.filterIndex,
                                .initialPath = initialPath,
                                .multiSelect = request.multiSelect,
                                .options = request.flags},
                               /*announce=*/!request.noEvents);
    }

    const bool namesFile = !initialPath.empty() && !IsExistingFolder(initialPath);
    const auto chosen = GetSavedFilePath({.filters = ParseFileFilter(request.filter),
                                          .filterIndex = request.filterIndex,
                                          .defaultExtension = request.defaultExtension,
                                          .initialFolder = initialPath,
                                          .fileName = namesFile ? initialPath : "*",
                                          .overwritePrompt = request.overwritePrompt,
                                          .flags = request.flags});
    if (!chosen) return std::nullopt;
    return std::vector<std::string>();
}

// The files to load: those that the user picks, or without a dialog the given one.
std::optional<std::vector<SImageFileItem>> CImageOperator::GetOpenFileWithFilter(const FileChoice& file,
                                                                                 ImageFileType type) {
    if (!ShowsDialog(file.dialog)) {
        if (!CheckPathExists(file.path, PathType::File)) return std::nullopt;
        return std::vector<SImageFileItem>{{type, file.path}};
    }

    const auto paths = GetOpenFilePath({.filters = BuildOpenFilter(),
                                        .filterIndex = OpenFilterIndex(type),
                                        .initialPath = file.path,
                                        .multiSelect = true},
                                       /*announce=*/true);
    if (!paths) return std::nullopt;
    std::vector<SImageFileItem> files;
    for (const std::string& path : *paths) {
        files.push_back({ImageTypeOfExtension(path).value_or(type), path});
    }
    return files;
}

std::optional<std::vector<std::string>> CImageOperator::GetOpenFilePath(OpenDialogOptions options, bool announce) {
    options.owner = DialogOwner();
    options.sortBySelectionOrder = GetIfSortBySelectionOrder();
    auto paths = ShowOpenFileDialog(options);
    if (!paths) {
        LogDebug("GetOpenFilePath, GetOpenFileName, last error%lu\r\n", ::GetLastError());
        ReportDialogFailure(/*saveDialog=*/false, ::CommDlgExtendedError());
        return std::nullopt;
    }

    ClearError();
    const auto count = static_cast<int32_t>(paths->size());
    for (int32_t index = 0; announce && index < count; ++index) {
        auto [folder, name] = SplitFolderAndName((*paths)[index]);
        FireGetFilePathEvent({.count = count, .index = index, .folder = folder, .name = name});
    }
    return paths;
}

std::optional<std::string> CImageOperator::GetSavedFilePath(SaveDialogOptions options) {
    options.owner = DialogOwner();
    auto path = ShowSaveFileDialog(options);
    if (!path) {
        const DWORD extendedError = ::CommDlgExtendedError();
        LogDebug("GetSavedFilePath, GetSaveFileName, last error %lu-%lu\r\n", ::GetLastError(), extendedError);
        ReportDialogFailure(/*saveDialog=*/true, extendedError);
        return std::nullopt;
    }
    if (!IsPathFreeOfParentRefs(*path)) {
        Fail(ErrorCode::SaveFileDenied);
        return std::nullopt;
    }

    ClearError();
    auto [folder, name] = SplitFolderAndName(*path);
    FireGetFilePathEvent({.saveDialog = true, .count = 1, .index = 0, .folder = folder, .name = name});
    return path;
}

void CImageOperator::ReportDialogFailure(bool saveDialog, uint32_t extendedError) {
    const ErrorCode code = extendedError != 0 ? ErrorCode::FileDialogFailed : ErrorCode::UserCancelled;
    Fail(code, static_cast<int32_t>(extendedError));
    FireGetFilePathEvent({.saveDialog = saveDialog, .count = -1, .index = ToInt(code), .folder = GetErrorText()});
}

// The service's window may be of another session, or gone; a dialog refuses such an owner.
HWND CImageOperator::DialogOwner() const {
    for (const HWND window : {m_progressWindow.load(), m_dialogOwner, GetTWAINWindowHandle()}) {
        if (::IsWindow(window)) return window;
    }
    return nullptr;
}
