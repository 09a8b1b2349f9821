// Probing, reading, copying and deleting the user's files.
#include <algorithm>

#include "foundation/atomic_file.h"
#include "foundation/folders.h"
#include "foundation/paths.h"
#include "foundation/string_utils.h"
#include "foundation/text_encoding.h"
#include "imageio/image_operator.h"

namespace {

// Rounded down to hundredths, but a file that holds anything has at least 1KB.
std::string FormatKilobytes(uint64_t bytes) {
    constexpr uint64_t kKilobyte = 1024;
    if (bytes > 0) bytes = std::max(bytes, kKilobyte);
    const uint64_t whole = bytes / kKilobyte;
    const uint64_t hundredths = bytes % kKilobyte * 100 / kKilobyte;
    return hundredths == 0 ? FormatString("%lluKB", whole) : FormatString("%llu.%02lluKB", whole, hundredths);
}

// A destination that names no folder of its own is a file beside the source. Anything else, a folder, a drive or
// "..", would lead out of the source's folder, or into folders that the copy would make.
bool IsNameWithoutFolder(std::string_view destination) {
    return destination.find_first_of("\\/:") == std::string_view::npos && IsPathFreeOfParentRefs(destination);
}

// A copy that breaks off must not cost the file that it was to replace. The reason is the thread's last error.
bool CopyFileAtomically(const std::string& source, const std::string& target) {
    if (StringEquals(GetCanonicalPath(source), GetCanonicalPath(target), Case::Insensitive)) {
        ::SetLastError(ERROR_SHARING_VIOLATION);
        return false;
    }
    PendingFile pending(target);
    const std::wstring temporary = ToWidePath(pending.TemporaryPath());
    if (!::CopyFileW(ToWidePath(source).c_str(), temporary.c_str(), /*bFailIfExists=*/TRUE)) return false;

    // The copy has the source's attributes, and cannot be flushed while it is read-only.
    const DWORD attributes = ::GetFileAttributesW(temporary.c_str());
    if (!ClearReadOnlyAttribute(pending.TemporaryPath()) || pending.Commit() != ErrorCode::Success) return false;
    if (attributes & FILE_ATTRIBUTE_READONLY) ::SetFileAttributesW(ToWidePath(target).c_str(), attributes);
    return true;
}

}  // namespace

bool CImageOperator::FileExists(const std::string& path) {
    const auto answer = TryOperationInNewProcess(ToRecord(MemberId::FileExists, PathRequest{path}));
    return answer ? answer->succeeded : CheckPathExists(path, PathType::File);
}

bool CImageOperator::FolderExists(const std::string& folder) {
    const auto answer = TryOperationInNewProcess(ToRecord(MemberId::FolderExists, FolderRequest{folder}));
    return answer ? answer->succeeded : CheckPathExists(folder, PathType::Folder);
}

bool CImageOperator::KVTCopyFile(const std::string& source, const std::string& destination) {
    if (const auto answer =
            TryOperationInNewProcess(ToRecord(MemberId::KVTCopyFile, TwoPathRequest{source, destination}))) {
        return answer->succeeded;
    }
    if (!CheckPathExists(source, PathType::File) || !CheckPathLength(source)) return false;
    if (destination.empty()) return Fail(ErrorCode::DestinationFileNameEmpty);

    std::string target = destination;
    if (!IsAbsolutePath(destination)) {
        if (!IsNameWithoutFolder(destination)) return Fail(ErrorCode::CannotFindPath);
        const size_t separator = source.find_last_of("\\/");
        if (separator == std::string::npos) return Fail(ErrorCode::CannotFindFile);
        target = source.substr(0, separator + 1) + destination;
        if (!CheckPathLength(target)) return Fail(ErrorCode::InvalidDestination);
    }
    if (!CheckPathLength(target)) return false;
    const std::optional<std::string> admitted = AdmitWritePath(target);
    if (!admitted || !PrepareFolderOf(*admitted, "CopyFile")) return false;

    return CopyFileAtomically(source, *admitted) ? Succeed() : FailWithSystemError();
}

bool CImageOperator::KVTDeleteFile(const std::string& path) {
    if (const auto answer = TryOperationInNewProcess(ToRecord(MemberId::KVTDeleteFile, PathRequest{path}))) {
        return answer->succeeded;
    }
    // The rule first: where the file system takes "file::$DATA" for the file itself, a stream of a protected file is
    // that file.
    return AdmitRemovePath(path) && CheckPathExists(path, PathType::File) &&
           (DeleteFileUtf8(path) || FailWithSystemError());
}

bool CImageOperator::KVTDeleteFolder(const std::string& folder) {
    if (const auto answer = TryOperationInNewProcess(ToRecord(MemberId::KVTDeleteFolder, FolderRequest{folder}))) {
        return answer->succeeded;
    }
    return AdmitRemovePath(folder) && CheckPathExists(folder, PathType::Folder) &&
           (DeleteFolderTree(folder) || FailWithSystemError());
}

bool CImageOperator::DeleteFileAndDir(const std::string& path, DeleteMode mode) {
    if (mode == DeleteMode::Everything) {
        if (!path.empty()) DeleteFileOrFolder(path);
        return Succeed();
    }
    if (path.empty()) return Fail(ErrorCode::InvalidValue);
    if (const auto answer = TryOperationInNewProcess(ToRecord(MemberId::DeleteFileAndDir, DeleteRequest{path, mode}))) {
        return answer->succeeded;
    }
    if (IsExistingFolder(path)) {
        DeleteImageFilesInFolder(path, SubFolders::Include);
        return true;
    }
    return !IsExistingFile(path) || DeleteFileUtf8(path) || FailWithSystemError();
}

std::optional<std::string> CImageOperator::GetFileSize(const std::string& path) {
    if (const auto answer = TryOperationInNewProcess(ToRecord(MemberId::GetFileSize, PathRequest{path}))) {
        return DataOf<std::string>(*answer);
    }
    if (!CheckPathExists(path, PathType::File)) return std::nullopt;
    const auto bytes = GetFileSizeInBytes(path);
    if (!bytes) return std::nullopt;
    return FormatKilobytes(*bytes);
}

std::optional<uint64_t> CImageOperator::GetFileSizeInBytes(const std::string& path) {
    const auto size = GetFileSizeByPath(path);
    size ? Succeed() : FailWithSystemError();
    return size;
}

GlobalBlock CImageOperator::ReadFileData(const std::string& path) {
    const LoadRequest request{.path = path, .kind = FileKind::kPlainData};
    if (auto answer = TryOperationInNewProcess(ToRecord(MemberId::LoadFile, request))) {
        return answer->succeeded ? std::move(answer->output) : GlobalBlock();
    }
    return ReadFileDataInner(path);
}

GlobalBlock CImageOperator::EncodeAsBase64(const std::string& path) {
    const auto answer = TryOperationInNewProcess(ToRecord(MemberId::EncodeAsBase64, PathRequest{path}));
    if (!answer) return ReadFileDataInner(path);

    auto bytes = DataOf<GlobalBlock>(*answer);
    if (!bytes) return {};
    return bytes->empty() ? GlobalBlock::Allocate(0) : std::move(*bytes);
}

GlobalBlock CImageOperator::ReadFileDataInner(const std::string& path) {
    if (!CheckPathExists(path, PathType::File)) return {};
    GlobalBlock bytes = ReadFileToGlobal(path);
    if (!bytes) FailWithSystemError();
    return bytes;
}
