// The names of the files that a source writes in a file transfer.
#pragma once

#include <corvantis/twain.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What TW_SETUPFILEXFER has room for.
inline constexpr size_t kMaxXferFileName = sizeof(TW_STR255) - 1;

// The extensions of a TWFF_... format, the usual one first; none for a format that is not supported.
std::vector<std::string_view> FileFormatExtensions(TW_UINT16 format);

// The name, with the format's extension appended unless it has one. Empty when the format or the name will not do.
std::optional<std::string> MakeXferFileTemplate(std::string_view name, TW_UINT16 format);

// The name of one page: "scan<>.bmp" gives "scan7.bmp", and "scan<%03d>.bmp" gives "scan007.bmp". Empty when the
// template holds any conversion but one of an integer, or the result is too long or has lost its extension.
std::optional<std::string> ExpandXferFileName(std::string_view nameTemplate, TW_UINT16 format, uint32_t page);

// The file that a worker says its source was told to write for the page of that number: the canonical path, when it
// is the one that the service's template names for that number (whatever the case of its letters) and the write rule
// admits it; empty for no file; nothing for any other claim, which the service does not act on.
std::optional<std::string> AdmitXferFileClaim(const TW_SETUPFILEXFER& setup, std::string_view claim, uint32_t page);
