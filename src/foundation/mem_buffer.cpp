/*
 * Keeps a growing block of bytes with a length and a position, and moves length-prefixed fields in
 * and out at that position. Writing reserves room first and advances the position afterwards; a
 * buffer over borrowed bytes refuses to reserve, so it can only be read. The free functions build
 * on the buffer's value, block and view calls and report failure through their results.
 */
#include "foundation/mem_buffer.h"

#include <algorithm>

namespace {

constexpr size_t kMaxLength = UINT32_MAX;
constexpr size_t kMaxFieldLength = INT32_MAX;  // peers read a field's length as a signed number
constexpr size_t kMinCapacity = 256;

}  // namespace

// With length 100 and position 40, moving by -50 from the current position is refused and the
// position stays 40. A target past the end reserves memory but leaves the length at 100; when that
// fails, the position goes to the end.
size_t CMemBuffer::Seek(int64_t offset, Origin origin) {
    if (origin == Origin::End && offset > 0) return m_position;
    const size_t base = origin == Origin::Begin ? 0 : origin == Origin::Current ? m_position : m_length;
    if (offset < -static_cast<int64_t>(base)) return m_position;

    // Worked out in 64 bits: a large offset would wrap round a 32-bit size_t.
    const uint64_t target = base + static_cast<uint64_t>(offset);
    const bool reachable = target <= m_length || (target <= SIZE_MAX && Reserve(static_cast<size_t>(target)));
    m_position = reachable ? static_cast<size_t>(target) : m_length;
    return m_position;
}

bool CMemBuffer::SetLength(size_t length) {
    if (!Reserve(length)) return false;
    // The room may still hold bytes from before an earlier shortening, which must not reappear.
    if (length > m_length) std::fill(m_block.data() + m_length, m_block.data() + length, 0);
    m_length = length;
    m_position = std::min(m_position, length);
    return true;
}

bool CMemBuffer::Reserve(size_t capacity) {
    if (m_borrowed || capacity > kMaxLength) return false;
    if (capacity <= m_block.size()) return true;
    // The spare room keeps the small fields that follow a page from moving it again.
    // In a 32-bit process the largest length is the largest size_t, and the spare room must not wrap around.
    const size_t roomy = std::max(capacity + std::min(capacity / 4, kMaxLength - capacity), kMinCapacity);
    // 1000 bytes ask for 1250, and 100 for 256. When the roomy size is refused, the exact one may
    // still be had.
    return m_block.Resize(roomy) || m_block.Resize(capacity);
}

std::optional<MutableByteView> CMemBuffer::WriteView(size_t count) {
    if (count > kMaxLength || !Reserve(m_position + count)) return std::nullopt;
    // Zeroes the gap that a seek past the end left: with length 4 and position 10, writing two
    // bytes clears 4 to 9 and ends at length 12. The room is already reserved.
    if (m_position > m_length) SetLength(m_position);
    const MutableByteView room = m_block.bytes().subspan(m_position, count);
    m_position += count;
    m_length = std::max(m_length, m_position);
    return room;
}

size_t CMemBuffer::Read(MutableByteView destination) {
    // The request is cut to what remains, so the view is there without a test.
    const ByteView bytes = *ReadView(std::min(destination.size(), GetRemaining()));
    std::copy_n(bytes.data(), bytes.size(), destination.data());
    return bytes.size();
}

GlobalBlock CMemBuffer::Detach() {
    if (m_borrowed) {
        m_block = GlobalBlock::CopyOf(*m_borrowed);
    } else {
        m_block.Resize(m_length);
    }
    GlobalBlock content = std::move(m_block);
    Close();
    return content;
}

bool WriteSizedBlock(CMemBuffer& buffer, ByteView bytes) {
    // The size is checked first, so a field that is too long leaves the buffer as it was.
    return bytes.size() <= kMaxFieldLength && buffer.WriteValue(static_cast<uint32_t>(bytes.size())) &&
           buffer.Write(bytes);
}

bool WriteSizedString(CMemBuffer& buffer, std::string_view text) {
    return WriteSizedBlock(buffer, AsBytes(text));
}

bool WriteRawString(CMemBuffer& buffer, std::string_view text) {
    return buffer.Write(AsBytes(text));
}

std::optional<ByteView> ReadSizedBlock(CMemBuffer& buffer) {
    uint32_t length = 0;
    if (!buffer.ReadValue(length) || length > kMaxFieldLength) return std::nullopt;
    return buffer.ReadView(length);
}

std::optional<std::string> ReadSizedString(CMemBuffer& buffer) {
    const auto field = ReadSizedBlock(buffer);
    if (!field) return std::nullopt;
    // The text ends at the first zero byte, but the position has passed the whole field.
    return std::string(field->begin(), std::ranges::find(*field, 0));
}

bool ReadSizedBlockInto(CMemBuffer& buffer, MutableByteView destination) {
    const auto field = ReadSizedBlock(buffer);
    if (!field) return false;
    // A field longer than the destination is cut and still counts as read.
    const auto rest = std::copy_n(field->begin(), std::min(field->size(), destination.size()), destination.begin());
    std::fill(rest, destination.end(), 0);
    return true;
}

bool ReadSizedBlockInto(CMemBuffer& buffer, std::span<char> destination) {
    const bool read = ReadSizedBlockInto(buffer, AsMutableBytes(destination));
    // Done on failure too, so the destination ends in a zero either way; of 8 characters in 8
    // places, 7 remain.
    if (!destination.empty()) destination.back() = '\0';
    return read;
}
