// An HTTP request, free of the socket library's types.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/string_utils.h"

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// The first value of a header; empty when there is none.
inline std::string_view FindHeader(const HeaderList& headers, std::string_view name) {
    for (const auto& [key, value] : headers) {
        if (StringEquals(key, name, Case::Insensitive)) return value;
    }
    return {};
}

struct SRequest {
    std::string method;
    std::string target;
    HeaderList headers;
    std::string body;

    std::string_view Header(std::string_view name) const { return FindHeader(headers, name); }
    std::string_view Path() const { return std::string_view(target).substr(0, target.find('?')); }
    std::string_view Query() const {
        return std::string_view(target).substr(std::min(Path().size() + 1, target.size()));
    }
    // The origin under which the client reached us.
    std::string ServerOrigin() const { return "http://" + ToLowerCopy(Header("Host")); }
};
