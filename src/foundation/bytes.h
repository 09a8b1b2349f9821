// Views of raw bytes, and the conversions between them, texts and plain records. Nothing here copies or owns.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string_view>
#include <type_traits>

using ByteView = std::span<const uint8_t>;
using MutableByteView = std::span<uint8_t>;

// A value whose bytes are all there is to it.
template <class T>
concept PlainData = std::is_trivially_copyable_v<T> && !std::is_pointer_v<T>;

inline ByteView AsBytes(std::string_view text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

inline MutableByteView AsMutableBytes(std::span<char> text) {
    return {reinterpret_cast<uint8_t*>(text.data()), text.size()};
}

inline std::string_view AsText(ByteView bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// A block that a module or a peer gives with a 64-bit size. One that this process could not address is no real block,
// and its view is empty.
inline ByteView BytesAt(const void* data, uint64_t size) {
    if (!data || size > SIZE_MAX) return {};
    return {static_cast<const uint8_t*>(data), static_cast<size_t>(size)};
}

template <PlainData T>
ByteView BytesOf(const T& value) {
    return {reinterpret_cast<const uint8_t*>(&value), sizeof value};
}

template <PlainData T>
MutableByteView MutableBytesOf(T& value) {
    return {reinterpret_cast<uint8_t*>(&value), sizeof value};
}

// The (little-endian, possibly unaligned) value at `offset`; nothing when it does not lie wholly within `bytes`.
template <PlainData T>
std::optional<T> ValueAt(ByteView bytes, size_t offset = 0) {
    if (offset > bytes.size() || bytes.size() - offset < sizeof(T)) return std::nullopt;
    T value;
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}
