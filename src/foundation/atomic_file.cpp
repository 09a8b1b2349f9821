#include "foundation/atomic_file.h"

#include "foundation/files.h"
#include "foundation/identifiers.h"
#include "foundation/paths.h"
#include "foundation/string_utils.h"

namespace {

// The name does not grow with the target's, which may already be as long as a name can be.
std::string MakeTemporaryPath(std::string_view targetPath) {
    const std::string folder(targetPath.substr(0, targetPath.size() - GetFileName(targetPath).size()));
    return folder + FormatString("~%lx-%s.tmp", ::GetCurrentProcessId(), GenerateUid().c_str());
}

bool FlushToDisk(std::string_view path) {
    const UniqueHandle file = CreateFileUtf8(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, OPEN_EXISTING);
    return file && ::FlushFileBuffers(file.get());
}

}  // namespace

PendingFile::PendingFile(std::string_view targetPath)
    : m_targetPath(targetPath), m_temporaryPath(MakeTemporaryPath(targetPath)) {}

PendingFile::~PendingFile() {
    const LastErrorKeeper lastError;
    if (!m_committed) DeleteFileUtf8(m_temporaryPath);
}

ErrorCode PendingFile::Write(ByteView content, SECURITY_ATTRIBUTES* security) {
    const UniqueHandle file =
        CreateFileUtf8(m_temporaryPath, GENERIC_WRITE, 0, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, security);
    return file && WriteAll(file.get(), content) ? ErrorCode::Success : LastSystemErrorCode();
}

ErrorCode PendingFile::Commit(IfExists ifExists) {
    const DWORD flags = MOVEFILE_WRITE_THROUGH | (ifExists == IfExists::Replace ? MOVEFILE_REPLACE_EXISTING : 0);
    m_committed = FlushToDisk(m_temporaryPath) &&
                  ::MoveFileExW(ToWidePath(m_temporaryPath).c_str(), ToWidePath(m_targetPath).c_str(), flags);
    return m_committed ? ErrorCode::Success : LastSystemErrorCode();
}

ErrorCode ReplaceFileAtomically(std::string_view path, ByteView content, SECURITY_ATTRIBUTES* security) {
    PendingFile file(path);
    const ErrorCode written = file.Write(content, security);
    return written == ErrorCode::Success ? file.Commit() : written;
}
