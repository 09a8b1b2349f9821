// Unpacks add-on and OCR language packages. Existing files are replaced, each one whole or not at all. Entries whose
// names would lead out of the target folder are skipped. The process's current directory is never changed.
#pragma once

#include <cstdint>
#include <string>

enum class ZipLayout {
    KeepFolders,
    Flat,  // only the entries at the top level of the archive
};

class ZipExtractor {
public:
    // Checks first that the package exists and that the folder does and can be written to.
    bool CheckAndExtractZip(const std::string& zipPath, const std::string& folder, ZipLayout layout);

    // Tries `zipPath` with ".zip" appended too. Stops at the first entry that fails.
    bool ExtractZipToFolder(const std::string& zipPath, const std::string& folder, ZipLayout layout);

    // The last message, of at most 259 characters: after a failure, its reason.
    const std::string& Message() const { return m_message; }

private:
    bool ExtractAllEntries(void* zip, const std::string& folder, ZipLayout layout);
    bool ExtractCurrentEntry(void* zip, const std::string& folder, ZipLayout layout);
    bool ExtractFile(void* zip, const std::string& name, const std::string& path, uint32_t dosDateTime);
    bool CopyEntry(void* zip, void* file);
    bool MakeDirectoryTree(const std::string& path);

    void Note(std::string message);
    bool Fail(std::string message);

    std::string m_message;
};
