#include "addons/zip_extractor.h"

#include "foundation/win32.h"

#include <minizip/unzip.h>

#include <minizip/iowin32.h>

#include <vector>

#include "foundation/atomic_file.h"
#include "foundation/files.h"
#include "foundation/folder_checks.h"
#include "foundation/folders.h"
#include "foundation/paths.h"
#include "foundation/string_utils.h"

namespace {

constexpr size_t kMaxMessageLength = MAX_PATH - 1;
constexpr size_t kMaxNameLength = 255;
constexpr size_t kCopyBufferSize = 64 * 1024;

using UniqueZip = UniqueResource<unzFile, unzClose>;

UniqueZip OpenZip(const std::string& path) {
    zlib_filefunc64_def files;
    fill_win32_filefunc64W(&files);
    return UniqueZip(unzOpen2_64(ToWidePath(path).c_str(), &files));
}

std::string ZipError(int error, const char* step) {
    return FormatString("Error %d with zipfile in %s\r\n", error, step);
}

// Not rooted, not climbing, and without the colon of a drive or a stream.
bool IsPlainRelativeName(std::string_view name) {
    return !name.empty() && name.size() <= kMaxNameLength && !name.starts_with('/') && !name.starts_with('\\') &&
           !ContainsText(name, ":") && !ContainsText(name, "../") && !ContainsText(name, "..\\");
}

// The entry's time is local, with the date in its high half.
void SetFileTimeFromDosDate(HANDLE file, uint32_t dosDateTime) {
    FILETIME local;
    FILETIME utc;
    if (::DosDateTimeToFileTime(HIWORD(dosDateTime), LOWORD(dosDateTime), &local) &&
        ::LocalFileTimeToFileTime(&local, &utc)) {
        ::SetFileTime(file, &utc, nullptr, &utc);
    }
}

}  // namespace

bool ZipExtractor::CheckAndExtractZip(const std::string& zipPath, const std::string& folder, ZipLayout layout) {
    const FailureText failure = ::CheckAndExtractZip(
        zipPath, folder, [&] { return ExtractZipToFolder(zipPath, folder, layout) ? FailureText() : m_message; });
    return failure ? Fail(*failure) : true;
}

bool ZipExtractor::ExtractZipToFolder(const std::string& zipPath, const std::string& folder, ZipLayout layout) {
    UniqueZip zip = OpenZip(zipPath);
    if (!zip) zip = OpenZip(zipPath + ".zip");
    if (!zip) return Fail("Cannot open " + zipPath + " or " + zipPath + ".zip");
    if (!IsExistingFolder(folder)) return Fail("Error changing into " + folder);
    return ExtractAllEntries(zip.get(), GetCanonicalPath(folder), layout);
}

bool ZipExtractor::ExtractAllEntries(void* zip, const std::string& folder, ZipLayout layout) {
    unz_global_info64 archive;
    if (const int error = unzGetGlobalInfo64(zip, &archive)) return Fail(ZipError(error, "GetGlobalInfo "));
    for (uint64_t index = 0; index < archive.number_entry; ++index) {
        if (const int error = index == 0 ? UNZ_OK : unzGoToNextFile(zip)) return Fail(ZipError(error, "GoToNextFile"));
        if (!ExtractCurrentEntry(zip, folder, layout)) return false;
    }
    return true;
}

bool ZipExtractor::ExtractCurrentEntry(void* zip, const std::string& folder, ZipLayout layout) {
    unz_file_info64 entry;
    char nameBuffer[kMaxNameLength + 1] = "";  // a name that fills it is too long
    if (const int error = unzGetCurrentFileInfo64(zip, &entry, nameBuffer, sizeof nameBuffer, nullptr, 0, nullptr, 0)) {
        return Fail(ZipError(error, "GetCurrentFileInfo"));
    }
    const std::string name(FixedText(nameBuffer));
    const std::string path = JoinPath(folder, name);
    const bool wanted = IsPlainRelativeName(name) && (layout == ZipLayout::KeepFolders || GetFileName(name) == name);
    if (wanted && ToWidePath(path).empty()) return Fail("Error opening " + name + "\r\n");
    // Links in the folder, and the names of devices, can still lead elsewhere.
    if (!wanted || !IsInsideFolder(path, folder)) {
        Note(" ignore file: " + name + "\r\n");
        return true;
    }

    if (GetFileName(name).empty()) {
        Note("Creating directory: " + name + "\r\n");
        return MakeDirectoryTree(path);
    }
    return MakeDirectoryTree(std::string(GetParentFolder(path))) && ExtractFile(zip, name, path, entry.dosDate);
}

bool ZipExtractor::ExtractFile(void* zip, const std::string& name, const std::string& path, uint32_t dosDateTime) {
    if (const int error = unzOpenCurrentFile(zip)) return Fail(ZipError(error, "OpenCurrentFilePassword"));
    PendingFile pending(path);
    UniqueHandle file =
        CreateFileUtf8(pending.TemporaryPath(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, CREATE_NEW);
    if (!file) return Fail("Error opening " + name + "\r\n");

    Note(" extracting: " + name + "\r\n");
    if (!CopyEntry(zip, file.get())) return false;
    // Closing is what verifies the checksum.
    if (const int error = unzCloseCurrentFile(zip)) return Fail(ZipError(error, "CloseCurrentFile"));
    SetFileTimeFromDosDate(file.get(), dosDateTime);
    file.reset();
    return pending.Commit() == ErrorCode::Success || Fail("Error opening " + name + "\r\n");
}

bool ZipExtractor::CopyEntry(void* zip, void* file) {
    std::vector<uint8_t> buffer(kCopyBufferSize);
    while (const int count = unzReadCurrentFile(zip, buffer.data(), kCopyBufferSize)) {
        if (count < 0) return Fail(ZipError(count, "ReadCurrentFile"));
        if (!WriteAll(file, ByteView(buffer).first(count))) return Fail("Error in writing extracted file\r\n");
    }
    return true;
}

bool ZipExtractor::MakeDirectoryTree(const std::string& path) {
    return CreateFolderPath(path) || Fail("Couldn't create directory " + path);
}

void ZipExtractor::Note(std::string message) {
    m_message = std::move(message);
    if (m_message.size() > kMaxMessageLength) m_message.resize(kMaxMessageLength);
}

bool ZipExtractor::Fail(std::string message) {
    Note(std::move(message));
    return false;
}
