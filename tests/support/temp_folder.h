// Files for tests. The helpers throw when the system refuses, which fails the test.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/bytes.h"

// A new, empty folder that is removed, with all that it holds, at the end of the scope.
class TempFolder {
public:
    TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    ~TempFolder();

    // UTF-8, without a separator at the end.
    const std::string& Path() const { return m_path; }
    std::string operator/(std::string_view name) const;

    // Writes a file below the folder and gives its path.
    std::string Write(std::string_view name, std::string_view content) const;

private:
    std::string m_path;
};

std::string ReadTestFile(std::string_view path);
// Also while a writer has it open.
std::string ReadTestFileInUse(std::string_view path);

// Whether the build laid a file beside the suite. A 64-bit suite has the 32-bit programs there too, where the build
// has made them; a 32-bit suite has only its own.
bool IsBesideTheSuite(std::string_view name);
// Creates missing folders.
void WriteTestFile(std::string_view path, ByteView content);
void WriteTestFile(std::string_view path, std::string_view content);

// Bytes without a pattern, the same for the same seed.
std::string NoiseBytes(size_t count, uint32_t seed = 1);
