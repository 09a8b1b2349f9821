// multipart/form-data (RFC 7578).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct SBodyPart {
    std::string name;
    std::optional<std::string> fileName;
    std::string contentType;
    std::string_view content;  // points into the body
};

// The parameter `name` of a header value like `form-data; name="a"`.
std::optional<std::string> HeaderParameter(std::string_view value, std::string_view name);

// Nothing for a body that is malformed, cut short or of absurdly many parts.
std::optional<std::vector<SBodyPart>> ParseMultipart(std::string_view body, std::string_view boundary);
