// A package as a page would send it: a zip file with one entry.
#pragma once

#include <minizip/zip.h>

#include <string>
#include <string_view>

#include "support/temp_folder.h"

// The bytes of a zip file, made at `path`, whose one entry `name` holds `content`.
inline std::string Package(const std::string& path, const char* name, std::string_view content) {
    const zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    zipOpenNewFileInZip(zip, name, nullptr, nullptr, 0, nullptr, 0, nullptr, 0, 0);
    zipWriteInFileInZip(zip, content.data(), static_cast<unsigned>(content.size()));
    zipClose(zip, nullptr);
    return ReadTestFile(path);
}
