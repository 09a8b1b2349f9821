// The text in which pages and events name several images: their numbers, joined by ",".
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Each entry counts as the decimal number that it starts with, and as 0 when it starts with none.
std::vector<int32_t> ParseIndexList(std::string_view text);

std::string FormatIndexList(std::span<const int32_t> numbers);
