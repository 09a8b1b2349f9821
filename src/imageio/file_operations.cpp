// Probing, reading, copying and deleting the user's files.
#include <algorithm>
#include <vector>

#include "foundation/atomic_file.h"
#include "foundation/files.h"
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

constexpr size_t kCopyChunk = 1 << 20;

// From the start of one open file to the end of another.
bool CopyOpenFile(HANDLE source, HANDLE target) {
    if (!SeekFile(source, 0)) return false;
    std::vector<uint8_t> chunk(kCopyChunk);
    for (;;) {
        DWORD read = 0;
        if (!::ReadFile(source, chunk.data(), static_cast<DWORD>(chunk.size()), &read, nullptr)) return false;
        if (read == 0) return true;
        if (!WriteAll(target, {chunk.data(), read})) return false;
    }
}

}  // namespace

// A copy that breaks off must not cost the file that it was to replace. The source is the file that was judged, and the
// copy keeps its times and its read-only attribute, as the system's copy does.
bool CImageOperator::CopyFileAtomically(HANDLE source, const std::string& target) {
    FILE_BASIC_INFO basic;
    if (!::GetFileInformationByHandleEx(source, FileBasicInfo, &basic, sizeof basic)) return FailWithSystemError();
    basic.ChangeTime = {};  // which is the system's to set
    basic.FileAttributes &= FILE_ATTRIBUTE_READONLY;
    if (basic.FileAttributes == 0) basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    return WriteJudgedFileAtomically(
        target, [&](HANDLE file) { return CopyOpenFile(source, file); },
        [&](HANDLE file) { ::SetFileInformationByHandle(file, FileBasicInfo, &basic, sizeof basic); });
}

bool CImageOperator::FileExists(const std::string& path) {
    const auto answer = TryOperationInNewProcess(ToRecord(MemberId::FileExists, PathRequest{path}));
    if (answer) return answer->succeeded;
    return CheckPathExists(path, PathType::File) && OpenAdmittedFile(path, FileUse::Read, FILE_READ_ATTRIBUTES);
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
    const UniqueHandle file = OpenAdmittedFile(source, FileUse::Read, GENERIC_READ);
    if (!file) return false;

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
    if (!admitted || !CheckSaveFolder(*admitted)) return false;
    if (StringEquals(::GetOpenFilePath(file.get()), *admitted, Case::Insensitive)) {
        return Fail(MakeSystemErrorCode(ERROR_SHARING_VIOLATION), ERROR_SHARING_VIOLATION);
    }
    return CopyFileAtomically(file.get(), *admitted);
}

bool CImageOperator::KVTDeleteFile(const std::string& path) {
    if (const auto answer = TryOperationInNewProcess(ToRecord(MemberId::KVTDeleteFile, PathRequest{path}))) {
        return answer->succeeded;
    }
    // The rule first: where the file system takes "file::$DATA" for the file itself, a stream of a protected file is
    // that file. Then the file that is removed is the one that was judged, through the same handle.
    if (!AdmitRemovePath(path) || !CheckPathExists(path, PathType::File)) return false;
    const UniqueHandle file = OpenAdmittedFile(
        path, FileUse::Remove, DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES, FILE_FLAG_OPEN_REPARSE_POINT);
    return file && (DeleteOpenFile(file.get()) || FailWithSystemError());
}

bool CImageOperator::KVTDeleteFolder(const std::string& folder) {
    if (const auto answer = TryOperationInNewProcess(ToRecord(MemberId::KVTDeleteFolder, FolderRequest{folder}))) {
        return answer->succeeded;
    }
    // The folder that is judged is the one whose tree goes; what a link inside it leads to is no part of it.
    if (!AdmitRemovePath(folder) || !CheckPathExists(folder, PathType::Folder)) return false;
    const UniqueHandle opened = OpenAdmittedFile(folder, FileUse::Remove, FILE_READ_ATTRIBUTES,
                                                 FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT);
    return opened && (DeleteFolderTree(::GetOpenFilePath(opened.get())) || FailWithSystemError());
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
    const UniqueHandle file = OpenAdmittedFile(path, FileUse::Read, FILE_READ_ATTRIBUTES);
    if (!file) return std::nullopt;
    const auto bytes = GetOpenFileSize(file.get());
    if (!bytes) {
        FailWithSystemError();
        return std::nullopt;
    }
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
    const UniqueHandle file = OpenAdmittedFile(path, FileUse::Read, GENERIC_READ);
    if (!file) return {};
    GlobalBlock bytes = ReadOpenFileToGlobal(file.get());
    if (!bytes) FailWithSystemError();
    return bytes;
}
