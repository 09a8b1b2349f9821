#include "foundation/file_version_info.h"

#include "foundation/paths.h"
#include "foundation/string_utils.h"
#include "foundation/text_encoding.h"
#include "foundation/win32.h"

namespace {

struct Translation {
    WORD language;
    WORD codePage;
};

}  // namespace

CFileVersionInfo::CFileVersionInfo(std::string_view path) {
    const std::wstring widePath = ToWidePath(path);
    const DWORD size = ::GetFileVersionInfoSizeW(widePath.c_str(), nullptr);
    m_data.resize(size);
    if (size > 0 && !::GetFileVersionInfoW(widePath.c_str(), 0, size, m_data.data())) m_data.clear();
}

std::string CFileVersionInfo::GetStringValue(std::string_view name) const {
    void* value = nullptr;
    UINT length = 0;
    const auto query = [&](std::string_view key) {
        return !m_data.empty() && ::VerQueryValueW(m_data.data(), Utf8ToWString(key).c_str(), &value, &length);
    };

    if (!query("\\VarFileInfo\\Translation") || length < sizeof(Translation)) return {};
    const Translation first = *static_cast<const Translation*>(value);
    if (!query(FormatString("\\StringFileInfo\\%04X%04X\\", first.language, first.codePage).append(name))) return {};
    const std::wstring_view text(static_cast<const wchar_t*>(value), length);
    return WStringToUtf8(text.substr(0, text.find(L'\0')));
}
