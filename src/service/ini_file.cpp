#include "service/ini_file.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <tuple>

#include "foundation/immortal.h"
#include "foundation/paths.h"
#include "foundation/text_encoding.h"
#include "foundation/win32.h"

namespace {

using FileTicks = std::chrono::duration<int64_t, std::ratio<1, 10'000'000>>;

// File times advance in steps, so a second edit soon after the first can leave the stamp as it was. A stamp this
// young is not relied on.
constexpr std::chrono::milliseconds kStampResolution{100};

// Pages choose the host names that are looked up as sections.
constexpr size_t kMaxRememberedValues = 256;

constexpr size_t kUsualValueChars = 520;

FileTicks ToTicks(const FILETIME& time) {
    return FileTicks(static_cast<int64_t>(uint64_t{time.dwHighDateTime} << 32 | time.dwLowDateTime));
}

// All zero for a missing file.
struct FileStamp {
    FileTicks written{};
    DWORD size = 0;

    bool operator==(const FileStamp&) const = default;
};

// Nothing while the stamp could miss an edit.
std::optional<FileStamp> ReadSettledStamp(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA file{};
    if (!::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &file)) return FileStamp{};

    FILETIME now{};
    ::GetSystemTimeAsFileTime(&now);
    const FileTicks written = ToTicks(file.ftLastWriteTime);
    if (std::chrono::abs(ToTicks(now) - written) < kStampResolution) return std::nullopt;
    return FileStamp{written, file.nFileSizeLow};
}

// Nothing when the file is held by another program, as by an editor that is saving it.
std::optional<std::wstring> ReadFromFile(const std::wstring& path, const SIniKey& key) {
    const std::wstring section = Utf8ToWString(key.section);
    const std::wstring name = Utf8ToWString(key.name);
    std::wstring value(kUsualValueChars, L'\0');
    for (;;) {
        ::SetLastError(ERROR_SUCCESS);
        const DWORD length = ::GetPrivateProfileStringW(section.c_str(), name.c_str(), L"", value.data(),
                                                        static_cast<DWORD>(value.size()), path.c_str());
        const DWORD error = ::GetLastError();
        if (length == 0 && (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION)) return std::nullopt;

        const bool mayBeCut = length + 1 >= value.size();
        if (!mayBeCut) return value.substr(0, length);
        value.resize(value.size() * 2);
    }
}

class IniCache {
public:
    std::optional<std::wstring> Read(const SIniKey& key) {
        const std::wstring path = ToWidePath(key.file);
        const std::optional<FileStamp> stamp = ReadSettledStamp(path);
        const EntryId id(key.file, key.section, key.name);

        const std::lock_guard lock(m_mutex);
        if (m_entries.size() >= kMaxRememberedValues && !m_entries.contains(id)) m_entries.clear();
        Entry& entry = m_entries[id];
        if (stamp && stamp == entry.stamp) return entry.value;

        if (auto value = ReadFromFile(path, key)) entry = {stamp, std::move(*value)};
        return entry.value;
    }

    bool Write(const SIniKey& key, const std::wstring& value) {
        const std::wstring path = ToWidePath(key.file);
        const std::wstring section = Utf8ToWString(key.section);
        const std::wstring name = Utf8ToWString(key.name);

        const std::lock_guard lock(m_mutex);
        for (auto& [id, entry] : m_entries) {
            entry.stamp.reset();
        }
        return ::WritePrivateProfileStringW(section.c_str(), name.c_str(), value.c_str(), path.c_str());
    }

private:
    using EntryId = std::tuple<std::string /*file*/, std::string /*section*/, std::string /*name*/>;

    struct Entry {
        std::optional<FileStamp> stamp;  // of the file from which the value came
        std::optional<std::wstring> value;
    };

    std::mutex m_mutex;
    std::map<EntryId, Entry> m_entries;
};

// Never destroyed: the log asks for its level until the very end of the process.
IniCache& GetCache() {
    static Immortal<IniCache> cache;
    return *cache;
}

}  // namespace

std::optional<std::wstring> ReadIniValue(const SIniKey& key) {
    if (key.file.empty()) return std::wstring();
    const LastErrorKeeper lastError;
    return GetCache().Read(key);
}

bool WriteIniValue(const SIniKey& key, const std::wstring& value) {
    if (key.file.empty()) {
        ::SetLastError(ERROR_PATH_NOT_FOUND);
        return false;
    }
    return GetCache().Write(key, value);
}
