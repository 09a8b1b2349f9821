#include "client/index_list.h"

#include <cstdlib>

#include "foundation/string_utils.h"

std::vector<int32_t> ParseIndexList(std::string_view text) {
    std::vector<int32_t> numbers;
    for (const std::string& entry : SplitString(text, ',')) {
        numbers.push_back(std::strtol(entry.c_str(), nullptr, 10));
    }
    return numbers;
}

std::string FormatIndexList(std::span<const int32_t> numbers) {
    std::vector<std::string> entries;
    for (const int32_t number : numbers) {
        entries.push_back(std::to_string(number));
    }
    return JoinStrings(entries, ",");
}
