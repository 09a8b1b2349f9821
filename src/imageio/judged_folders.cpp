// What a module writes by name, put into place through the handles of the folders that were judged as opened.
#include "foundation/atomic_file.h"
#include "foundation/files.h"
#include "foundation/folders.h"
#include "foundation/paths.h"
#include "foundation/string_utils.h"
#include "imageio/image_operator.h"
#include "service/write_rule.h"

namespace {

constexpr DWORD kFolderAccess = FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY;

}  // namespace

bool CImageOperator::ClearReadOnlyInPlace(HANDLE folder, std::string_view name) {
    const UniqueHandle existing = OpenFileInFolder(folder, name, FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES);
    if (!existing) return true;  // nothing is there, or nothing that a rename could replace: that tells its own error
    if (const ErrorCode refusal = CheckOpenedFile(existing.get(), FileUse::Write); refusal != ErrorCode::Success) {
        return Fail(refusal);
    }
    FILE_BASIC_INFO basic;
    if (!::GetFileInformationByHandleEx(existing.get(), FileBasicInfo, &basic, sizeof basic)) {
        return FailWithSystemError();
    }
    if (!(basic.FileAttributes & FILE_ATTRIBUTE_READONLY)) return true;
    const DWORD others = basic.FileAttributes & ~FILE_ATTRIBUTE_READONLY;
    basic = {.FileAttributes = others == 0 ? FILE_ATTRIBUTE_NORMAL : others};  // no attribute at all would change none
    return ::SetFileInformationByHandle(existing.get(), FileBasicInfo, &basic, sizeof basic) || FailWithSystemError();
}

CImageOperator::ModuleOutput::ModuleOutput(CImageOperator& owner, HANDLE folder, const std::string& target)
    : m_owner(owner),
      m_folder(folder),
      // Named as a temporary file, so that it goes when its maker dies.
      m_own(OpenFolderInFolder(folder, MakeTemporaryName(target),
                               kFolderAccess | DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                               FolderOpening::MakeNew)) {
    if (!m_own) {
        owner.FailWithSystemError();
        return;
    }
    // The module is handed its path, which must lead to this very folder: under Wine a folder on the way that was
    // swapped meanwhile gives another, or none, which would be the module's working folder.
    if (const ErrorCode refusal = CheckOpenedFile(m_own.get(), FileUse::Write); refusal != ErrorCode::Success) {
        DeleteOpenFile(m_own.get());
        m_own.reset();
        owner.Fail(refusal);
        return;
    }
    m_path = ::GetOpenFilePath(m_own.get());
}

CImageOperator::ModuleOutput::~ModuleOutput() {
    if (!m_own) return;
    m_own.reset();
    DeleteFolderTree(m_path);  // with whatever the module left there, and only what stands in it
}

std::string CImageOperator::ModuleOutput::PathOf(std::string_view name) const {
    return JoinPath(m_path, name);
}

bool CImageOperator::ModuleOutput::PutInPlace(std::string_view name) {
    UniqueHandle made = OpenFileInFolder(m_own.get(), name, DELETE | FILE_READ_ATTRIBUTES);
    if (!made) return m_owner.FailWithSystemError();
    return m_owner.ClearReadOnlyInPlace(m_folder, name) &&
           (RenameIntoFolder(made.get(), m_folder, name) || m_owner.FailWithSystemError());
}
