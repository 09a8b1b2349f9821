// The text in which pages and events name several images: their numbers, joined by ",".
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Each entry as its number; one that is no whole number in 32 bits, such as "x" or "1a", names no image (kNoImage).
std::vector<int32_t> ParseIndexList(std::string_view text);

std::string FormatIndexList(std::span<const int32_t> numbers);
