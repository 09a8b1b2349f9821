// Telling the source where to write the page of a file transfer.
#include <utility>

#include "foundation/files.h"
#include "foundation/folders.h"
#include "foundation/log.h"
#include "foundation/string_utils.h"
#include "foundation/text_encoding.h"
#include "twain/twain_base.h"
#include "twain/xfer_file_name.h"

bool CTwainBase::SetFileXferInfo(std::string_view name, TW_UINT16 format) {
    LogTrace("SetFileXferInfo\r\n");
    const std::optional<std::string> nameTemplate = MakeXferFileTemplate(name, format);
    if (!nameTemplate) return Fail(ErrorCode::InvalidValue);

    // The source, the template or its first name may yet refuse; a refused setting leaves the one before in force.
    const TW_SETUPFILEXFER previous = std::exchange(m_SetupFileXfer, {.Format = format});
    const std::string previousName = GetXferFileName();
    CopyToFixedText(m_SetupFileXfer.FileName, *nameTemplate);
    if (SetTWFileXferInfoRouted()) return true;
    m_SetupFileXfer = previous;
    const std::scoped_lock lock(m_stateLock);
    m_strXferFileName = previousName;
    return false;
}

// Names the file of the next transfer, which it does not begin.
bool CTwainBase::SetTWFileXferInfoRouted() {
    if (const auto result = RunElsewhere(MemberId::SetFileXferInfo)) return *result;
    return SetTWFileXferInfo(m_dwXferFileCounter + 1);
}

bool CTwainBase::SetTWFileXferInfo(uint32_t number) {
    TW_SETUPFILEXFER setup = m_SetupFileXfer;
    LogTrace("SetTWFileXferInfo %s %d %d\r\n", setup.FileName, setup.Format, setup.VRefNum);
    if (!RequireOpenSource() || !CheckSaveFolder(setup.FileName)) return false;

    const std::optional<std::string> path = ExpandXferFileName(setup.FileName, setup.Format, number);
    if (!path) return Fail(ErrorCode::InvalidValue);
    if (!AdmitWritePath(*path)) return false;
    m_strXferFileName = *path;
    LogTrace("SetTWFileXferInfo %s", path->c_str());

    // Where the code page lacks a character the source would write to another file than the one that was checked.
    const std::string ansiPath = Utf8ToAnsiString(*path);
    if (AnsiToUtf8String(ansiPath) != *path || !CopyToFixedText(setup.FileName, ansiPath)) {
        return Fail(ErrorCode::InvalidValue);
    }
    LogTrace("SetTWFileXferInfo in ascii %s", setup.FileName);
    return PrepareXferFile(*path) && CallSource(DG_CONTROL, DAT_SETUPFILEXFER, MSG_SET, &setup);
}

bool CTwainBase::PrepareXferFile(const std::string& path) {
    if (!CheckSaveFolder(path)) return false;
    if (m_bAutoCreateFolder && !OpenFolderToWriteIn(path)) return false;
    return IsFileWritable(path) || Fail(ErrorCode::FileWriteError, static_cast<int32_t>(::GetLastError()));
}
