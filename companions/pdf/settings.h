// The JSON texts of <corvantis/pdf.h> as records. What is missing or unusable gets its default.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pdf {

struct RenderOptions {
    static RenderOptions Parse(std::string_view json);

    double resolution = 200;
    double maxWidth = 0;  // 0 for no limit
    double maxHeight = 0;
    bool grayscale = false;
    bool annotations = false;
    std::chrono::milliseconds timeLimit = std::chrono::seconds(60);
};

// Ties one JSON member to the two places in a PDF that hold the same fact, the information
// dictionary and the XMP metadata.
struct InfoField {
    const char* jsonKey;
    const char* pdfKey;
    const char* xmpProperty;
    // How the XMP property is written; dc:title, for instance, takes language alternatives and
    // dc:creator an ordered list.
    enum { Text, Alternatives, Sequence, Date } form;
};

// The row number is also the index into DocumentSettings::info, whose length follows this table.
inline constexpr InfoField kInfoFields[] = {
    {"title", "/Title", "dc:title", InfoField::Alternatives},
    {"author", "/Author", "dc:creator", InfoField::Sequence},
    {"subject", "/Subject", "dc:description", InfoField::Alternatives},
    {"keyWords", "/Keywords", "pdf:Keywords", InfoField::Text},
    {"creator", "/Creator", "xmp:CreatorTool", InfoField::Text},
    {"producer", "/Producer", "pdf:Producer", InfoField::Text},
    {"creationDate", "/CreationDate", "xmp:CreateDate", InfoField::Date},
    {"modifiedDate", "/ModDate", "xmp:ModifyDate", InfoField::Date},
};

struct Encryption {
    std::string userPassword;
    std::string ownerPassword;
    // All bits set, which in PDF withholds no permission; it stays so when the JSON has no integer
    // flags.
    uint32_t permissions = UINT32_MAX;
};

struct DocumentSettings {
    static DocumentSettings Parse(std::string_view json);

    std::array<std::string, std::size(kInfoFields)> info;
    // 15 stands for PDF 1.5.
    int versionTenths = 15;
    int32_t compression = 0;
    int quality = 80;
    int pdfAPart = 0;  // 0 for none
    // Empty when the document is to be written without encryption.
    std::optional<Encryption> encryption;
};

}  // namespace pdf
