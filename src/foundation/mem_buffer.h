// An in-memory file with one read/write position, and the field format of everything that we store or send to the
// worker: raw little-endian values and fields of the form [u32 length][bytes], without padding.
//
// A buffer holds less than 4 GiB. Nothing trusts a length that it reads. To list a record's fields once for both
// directions, see record_fields.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/bytes.h"
#include "foundation/global_block.h"

class CMemBuffer {
public:
    enum class Origin { Begin, Current, End };

    // An empty buffer that grows as it is written.
    CMemBuffer() = default;
    // Reads bytes that the caller keeps alive. Such a buffer cannot be written.
    explicit CMemBuffer(ByteView borrowed) : m_borrowed(borrowed), m_length(borrowed.size()) {}
    // Takes over a block as its content, with the position at the start.
    explicit CMemBuffer(GlobalBlock&& content) : m_block(std::move(content)), m_length(m_block.size()) {}

    size_t GetPosition() const { return m_position; }
    size_t GetLength() const { return m_length; }
    size_t GetRemaining() const { return m_position < m_length ? m_length - m_position : 0; }
    // Views into the buffer last until it is next written, detached or closed.
    ByteView GetContent() const { return m_borrowed ? *m_borrowed : m_block.bytes().first(m_length); }

    // Gives the new position. A place before the start, or a positive offset from the end, leaves it where it was.
    size_t Seek(int64_t offset, Origin origin = Origin::Begin);
    // Bytes that were never written read as zero.
    bool SetLength(size_t length);
    bool Reserve(size_t capacity);

    // Writes everything or nothing. A buffer that is filled in order, in the room that it has, costs no call.
    bool Write(ByteView bytes) {
        if (bytes.empty()) return true;
        if (!m_borrowed && m_position == m_length && bytes.size() <= m_block.size() - m_position) {
            std::memcpy(m_block.data() + m_position, bytes.data(), bytes.size());
            m_length = m_position += bytes.size();
            return true;
        }
        const std::optional<MutableByteView> room = WriteView(bytes.size());
        if (room) std::memcpy(room->data(), bytes.data(), bytes.size());
        return room.has_value();
    }
    // Room for the next `count` bytes, which the caller fills at once; the position moves past them. Nothing, and no
    // change, when the buffer cannot grow so far.
    std::optional<MutableByteView> WriteView(size_t count);
    // Copies as much as is left, and gives that count.
    size_t Read(MutableByteView destination);
    // The next `count` bytes without copying them; nothing, and no move, when fewer are left.
    std::optional<ByteView> ReadView(size_t count) {
        if (count > GetRemaining()) return std::nullopt;
        if (count == 0) return ByteView();
        const ByteView bytes = GetContent().subspan(m_position, count);
        m_position += count;
        return bytes;
    }

    template <PlainData T>
    bool WriteValue(const T& value) {
        return Write(BytesOf(value));
    }

    template <PlainData T>
    bool ReadValue(T& value) {
        static_assert(!std::is_same_v<T, bool>, "not every byte is a bool: read a uint8_t");
        const auto bytes = ReadView(sizeof value);
        if (bytes) std::memcpy(&value, bytes->data(), sizeof value);
        return bytes.has_value();
    }

    // Hands the content over, in a block of exactly its length, and leaves the buffer empty. Owned content is not
    // copied.
    [[nodiscard]] GlobalBlock Detach();
    // Drops the content; the buffer can be written afterwards.
    void Close() { *this = CMemBuffer(); }

private:
    std::optional<ByteView> m_borrowed;
    GlobalBlock m_block;  // its size is the capacity
    size_t m_length = 0;
    size_t m_position = 0;
};

bool WriteSizedBlock(CMemBuffer& buffer, ByteView bytes);
bool WriteSizedString(CMemBuffer& buffer, std::string_view text);
// The characters alone, without a length.
bool WriteRawString(CMemBuffer& buffer, std::string_view text);

// The readers fail when the field is longer than what is left. Otherwise they consume the whole field.
std::optional<ByteView> ReadSizedBlock(CMemBuffer& buffer);
// The field up to its first zero byte.
std::optional<std::string> ReadSizedString(CMemBuffer& buffer);
// Copies as much of the field as fits and zeroes the rest of the destination.
bool ReadSizedBlockInto(CMemBuffer& buffer, MutableByteView destination);
// The same for a character array, which always ends up terminated.
bool ReadSizedBlockInto(CMemBuffer& buffer, std::span<char> destination);
