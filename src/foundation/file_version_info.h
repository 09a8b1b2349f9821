// The version resource of a module file. A file without one, or without the value asked for, gives empty texts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class CFileVersionInfo {
public:
    explicit CFileVersionInfo(std::string_view path);

    // A value of the first translation.
    std::string GetStringValue(std::string_view name) const;
    std::string GetFileVersion() const { return GetStringValue("FileVersion"); }

private:
    std::vector<uint8_t> m_data;
};
