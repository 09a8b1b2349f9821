// Base64 (RFC 4648) with the standard alphabet and '=' padding, without line breaks.
//
// The decoder is lenient and never fails: it skips white space, ignores bit 7, turns characters outside the alphabet
// into bits, needs no padding, and drops one byte from the end for every '=' anywhere in the text.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "foundation/bytes.h"
#include "foundation/global_block.h"

// Conversions into the caller's memory.
class CBase64 {
public:
    static constexpr size_t EncodedSize(size_t byteCount) { return (byteCount + 2) / 3 * 4; }
    static constexpr size_t MaxDecodedSize(size_t textLength) { return (textLength + 3) / 4 * 3; }

    // `text` must hold EncodedSize characters. No terminator is written.
    static void Encode(ByteView bytes, std::span<char> text);
    // `bytes` must hold MaxDecodedSize bytes. Gives the number that count.
    static size_t Decode(std::string_view text, MutableByteView bytes);
};

std::string Base64Encode(ByteView bytes);
std::string Base64EncodeString(std::string_view bytes);
// With '-' and '_' in place of '+' and '/', and without padding.
std::string Base64UrlEncode(ByteView bytes);

// Both decode the text up to its first NUL. The block is false only when memory ran out.
std::string Base64DecodeToString(std::string_view text);
GlobalBlock Base64DecodeToBlock(std::string_view text);
