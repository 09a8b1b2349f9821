/*
 * Backs the test helpers with real files on disk. A folder takes a fresh UUID as its name below
 * the system's temporary path, so that suites running at the same time do not share one, and its
 * destructor removes the whole tree. Write joins the name to the folder, makes missing parents and
 * hands the text to the byte overload of WriteTestFile, where a failure becomes an exception.
 */
#include "support/temp_folder.h"

#include <random>
#include <stdexcept>

#include "foundation/files.h"
#include "foundation/folders.h"
#include "foundation/identifiers.h"
#include "foundation/paths.h"
#include "foundation/text_encoding.h"

TempFolder::TempFolder() {
    wchar_t systemFolder[MAX_PATH + 1] = {};
    ::GetTempPathW(std::size(systemFolder), systemFolder);
    m_path = JoinPath(WStringToUtf8(systemFolder), NewUuidString());
    // A throw here leaves the object unconstructed, so the destructor does not run for it.
    if (!CreateFolderPath(m_path)) throw std::runtime_error("cannot create " + m_path);
}

TempFolder::~TempFolder() {
    DeleteFolderTree(m_path);
}

std::string TempFolder::operator/(std::string_view name) const {
    return JoinPath(m_path, name);
}

std::string TempFolder::Write(std::string_view name, std::string_view content) const {
    const std::string path = *this / name;
    CreateParentFolders(path);
    WriteTestFile(path, content);
    return path;
}

bool IsBesideTheSuite(std::string_view name) {
    return IsExistingFile(JoinPath(GetThisModuleFolder(), name));
}

std::string ReadTestFile(std::string_view path) {
    auto content = ReadWholeFile(path);
    if (!content) throw std::runtime_error("cannot read " + std::string(path));
    return std::move(*content);
}

std::string ReadTestFileInUse(std::string_view path) {
    // While another handle has write access, Windows refuses this open unless it shares writing
    // too.
    const UniqueHandle file =
        CreateFileUtf8(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING);
    std::string content(file ? GetOpenFileSize(file.get()).value_or(0) : 0, '\0');
    if (!file || !ReadExactly(file.get(), AsMutableBytes(content))) {
        throw std::runtime_error("cannot read " + std::string(path));
    }
    return content;
}

void WriteTestFile(std::string_view path, ByteView content) {
    if (WriteBufferToFile(path, content) != ErrorCode::Success) {
        throw std::runtime_error("cannot write " + std::string(path));
    }
}

void WriteTestFile(std::string_view path, std::string_view content) {
    WriteTestFile(path, AsBytes(content));
}

std::string NoiseBytes(size_t count, uint32_t seed) {
    std::mt19937_64 generator(seed);
    std::string bytes;
    bytes.reserve(count + sizeof(uint64_t));
    // Each draw adds eight bytes, so a count of 10 takes two draws, 16 bytes, and is cut back to
    // 10.
    while (bytes.size() < count) {
        bytes += AsText(BytesOf(generator()));
    }
    bytes.resize(count);
    return bytes;
}
