// The document information of a PDF: read from the last one that was loaded, written into those that are saved.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct SPdfInfo {
    static constexpr size_t kMaxLength = 255;  // of each text, in bytes

    std::string version = "1.5";
    std::string title;
    std::string author;
    std::string subject;
    std::string keyWords;
    std::string creationDate;
    std::string modifiedDate;
    std::string creator;
    std::string producer;

    bool operator==(const SPdfInfo&) const = default;

    // A text that is too long is cut when it is written, and refused when it is read.
    static bool Fields(auto& io, auto& self) {
        const auto texts =
            std::array{&self.author,   &self.creationDate, &self.creator, &self.keyWords, &self.modifiedDate,
                       &self.producer, &self.subject,      &self.title,   &self.version};
        return std::ranges::all_of(texts, [&io](auto* text) {
            if constexpr (std::remove_reference_t<decltype(io)>::kReading) {
                return io(*text) && text->size() <= kMaxLength;
            } else {
                return io(std::string_view(*text).substr(0, kMaxLength));
            }
        });
    }
};

// The settings that the PDF module gets when the page has given none.
std::string BuildPdfInfoJson(const SPdfInfo& info, uint32_t compression, std::optional<uint16_t> quality);

// The texts that the JSON lacks are empty. Nothing for JSON that is no object, or an empty one.
std::optional<SPdfInfo> ParsePdfInfoJson(std::string_view json);
