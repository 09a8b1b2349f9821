// What the file formats are called, in paths and in dialogs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/image_file_type.h"

// The image format that a path's extension stands for, in any letter case. ".txt" is none.
std::optional<ImageFileType> ImageTypeOfExtension(std::string_view path);

std::string WithBackslashes(std::string path);

// Without the dot; empty for a type that has no files.
std::string_view DefaultExtension(ImageFileType type);

enum class ExtensionPolicy {
    Enforce,
    AllowNumeric,  // an extension of digits, as in "scan.001", suits every format
};

// Only the exact text "allowNumeric" names the second.
ExtensionPolicy ParseExtensionPolicy(std::string_view text);

// The path, with the type's extension appended unless it has one of them: "a.jpg" becomes "a.jpg.png" for a PNG. It
// stays as it is for the formats that are never written.
std::string WithExtensionOf(ImageFileType type, std::string path, ExtensionPolicy policy);

struct FileFilter {
    std::string name;
    std::string pattern;

    bool operator==(const FileFilter&) const = default;
};

// One entry, or none for a type that has no files.
std::vector<FileFilter> BuildSaveFilter(ImageFileType type, ExtensionPolicy policy);

// Every format that can be loaded, and the type's entry among them, counted from 1.
std::vector<FileFilter> BuildOpenFilter();
uint32_t OpenFilterIndex(ImageFileType type);

// From names and patterns in turn, separated by "|". A last name without its pattern is dropped.
std::vector<FileFilter> ParseFileFilter(std::string_view text);

// Whether the bytes begin with the header of a plain, uncompressed DIB. DibView checks the rest.
bool IsValidDIBHeader(ByteView block);
