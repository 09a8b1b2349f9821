// The text in which pages and events name several images: their numbers, joined by ",".
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Each entry as its number. Nothing when one is no whole number in 32 bits, such as "x", "1a" or "", for a list with
// anything beside its numbers names images that the page did not mean. (A list of the one entry kNoImage would stand
// for every image.)
std::optional<std::vector<int32_t>> ParseIndexList(std::string_view text);

std::string FormatIndexList(std::span<const int32_t> numbers);
