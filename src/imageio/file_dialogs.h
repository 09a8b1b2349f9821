// The system's open and save dialogs. They block the calling thread until the user closes them.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "foundation/win32.h"
#include "imageio/file_formats.h"

struct OpenDialogOptions {
    HWND owner = nullptr;
    std::vector<FileFilter> filters;
    uint32_t filterIndex = 0;  // from 1
    std::string initialPath;   // a folder, or a file in it
    bool multiSelect = false;
    bool sortBySelectionOrder = false;
    uint32_t options = 0;  // FOS_...; 0 for the usual ones
};

struct SaveDialogOptions {
    HWND owner = nullptr;
    std::vector<FileFilter> filters;
    uint32_t filterIndex = 0;  // from 1
    std::string defaultExtension;
    std::string initialFolder;
    std::string fileName;
    bool overwritePrompt = false;
    uint32_t flags = 0;  // OFN_...; 0 for the usual ones
};

// Both give nothing when the user cancels or the dialog cannot be shown; CommDlgExtendedError tells which.
std::optional<std::vector<std::string>> ShowOpenFileDialog(const OpenDialogOptions& options);
std::optional<std::string> ShowSaveFileDialog(const SaveDialogOptions& options);

// The order in which the user picked files, which the dialog itself does not keep.
class CSelectedFileUtil {
public:
    // Drops the paths that are no longer selected, and appends the new ones.
    void MergeSelection(std::span<const std::string> selected);
    const std::vector<std::string>& Paths() const { return m_paths; }

private:
    std::vector<std::string> m_paths;
};
