// Values of initialisation files, through the system's profile functions.
//
// What was read is remembered for as long as the file's size and time stay the same, so a read usually costs one look
// at the file's stamp and still sees every edit. Any thread may call; reading leaves the thread's last error alone.
#pragma once

#include <optional>
#include <string>
#include <string_view>

struct SIniKey {
    std::string file;  // a full path: the system looks for any other in the Windows folder
    std::string_view section;
    std::string_view name;
};

// The whole value; empty when there is none. While another program holds the file, the value that was read last, and
// nothing if none was.
std::optional<std::wstring> ReadIniValue(const SIniKey& key);

// A line break in the value would start a key of its own. Failure leaves the reason in the thread's last error.
bool WriteIniValue(const SIniKey& key, const std::wstring& value);
