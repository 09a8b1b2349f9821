#pragma once

#include <cstdint>

// Why an image operation failed. The numbers cross the worker link and are mapped to the program's codes.
enum class ImageError : uint32_t {
    None = 0,
    Cancelled = 1,
    OutOfMemory = 2,
    NoImage = 3,  // also a width or height below 1 for a new image
    Clipboard = 4,
    BadArgument = 5,  // also a new image beyond kMaxDibBytes
    TooLarge = 7,     // a size beyond what the arithmetic holds
    InvalidDib = 8,
    EmptyRect = 9,
};
