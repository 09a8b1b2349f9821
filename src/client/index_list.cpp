/*
 * Converts between a comma-separated text of image numbers and a vector of them.
 */
#include "client/index_list.h"

#include "foundation/number_range.h"
#include "foundation/string_utils.h"

std::optional<std::vector<int32_t>> ParseIndexList(std::string_view text) {
    std::vector<int32_t> numbers;
    for (const std::string& entry : SplitString(text, ',')) {
        const std::optional<int64_t> number = ParseDecimalText<int64_t>(entry);
        // Parsing in 64 bits lets 2147483648 be seen as too large here; the cast below would turn
        // it into -2147483648.
        if (!number || *number < INT32_MIN || *number > INT32_MAX) return std::nullopt;
        numbers.push_back(static_cast<int32_t>(*number));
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
