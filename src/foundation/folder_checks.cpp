#include "foundation/folder_checks.h"

#include "foundation/files.h"
#include "foundation/folders.h"
#include "foundation/scope_exit.h"
#include "foundation/string_utils.h"

namespace {

std::string Quoted(std::string_view path) {
    return std::string("\"").append(path).append("\"");
}

}  // namespace

FailureText TestFolderWritable(std::string_view folder) {
    const std::string probe = std::string(TrimTrailingChar(folder, '\\')) +
                              FormatString("\\_test_%lu_%lu.tmp", ::GetTickCount(), ::GetCurrentThreadId());
    if (CreateFileUtf8(probe, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, CREATE_ALWAYS,
                       FILE_FLAG_DELETE_ON_CLOSE)) {
        return std::nullopt;
    }
    return Quoted(folder) + " access is denied";
}

FailureText CheckAndExtractZip(std::string_view zipPath, std::string_view destFolder,
                               const std::function<FailureText()>& extract) {
    if (CheckPathType(zipPath, PathType::File) == ErrorCode::CannotFindFile) {
        return "Cannot find the specified file " + Quoted(zipPath);
    }

    const std::string_view folder = TrimTrailingSeparators(destFolder);
    CreateParentFolders(folder);
    const ErrorCode folderCheck = CheckPathType(folder, PathType::Folder);
    if (folderCheck == ErrorCode::CannotFindPath) return "Cannot find the specified folder " + Quoted(folder);
    if (folderCheck != ErrorCode::Success) return Quoted(folder) + " is not a folder";
    if (FailureText denied = TestFolderWritable(folder)) return denied;

    std::wstring currentFolder(::GetCurrentDirectoryW(0, nullptr), L'\0');
    ::GetCurrentDirectoryW(static_cast<DWORD>(currentFolder.size()), currentFolder.data());
    const ScopeExit restore([&] { ::SetCurrentDirectoryW(currentFolder.c_str()); });
    return extract();
}
