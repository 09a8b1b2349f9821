// Lists a record's fields once, for both writing and reading:
//
//     struct SPage {
//         int32_t index;
//         bool edited;
//         std::string uid;
//         static bool Fields(auto& io, auto& self) { return io(self.index, fields::As<int32_t>(self.edited), self.uid);
//         }
//     };
//     GlobalBlock block = PackRecord(page);
//     std::optional<SPage> copy = UnpackRecord<SPage>(block);
//
//   number, enumeration       its bytes                  bool                    one byte
//   std::string               a field, read up to a NUL  char[N]                 a field of N bytes, read terminated
//   GlobalBlock, byte vector  a field                    ByteView                a field, read as a view of the input
//   std::vector<T>            [u32 count][elements]      record with Fields      its fields
//
// The wrappers in `fields` give the other forms. `Fields` may call `io` several times, to let one field depend on an
// earlier one, and may test `io.kReading`. A failed read leaves the record partly filled.
#pragma once

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "foundation/mem_buffer.h"

namespace fields {

template <class T>
concept Scalar = std::is_arithmetic_v<T> || std::is_enum_v<T>;

template <class T, class Io>
concept Record = requires(Io& io, T& record) {
    std::remove_const_t<T>::Fields(io, record);
};

template <class Wire, class T>
struct Converted {
    T& value;
};

template <class T>
struct RawBytes {
    T& value;
};

template <class T>
struct SizedBytes {
    T& value;
};

// A scalar that travels as another scalar type.
template <Scalar Wire, Scalar T>
Converted<Wire, T> As(T& value) {
    return {value};
}

// A plain structure or array as its bytes, without a length.
template <PlainData T>
RawBytes<T> Raw(T& value) {
    return {value};
}

// A plain structure or array as a field, or a std::string as a field in which NULs count.
template <class T>
SizedBytes<T> Sized(T& value) {
    return {value};
}

}  // namespace fields

class FieldWriter {
public:
    static constexpr bool kReading = false;

    explicit FieldWriter(CMemBuffer& buffer) : m_buffer(buffer) {}

    // Stops at the first field that fails.
    bool operator()(const auto&... values) { return (Put(values) && ...); }

private:
    bool Put(const fields::Scalar auto& value) { return m_buffer.WriteValue(value); }
    bool Put(const std::string& text) { return WriteSizedString(m_buffer, text); }
    bool Put(std::string_view text) { return WriteSizedString(m_buffer, text); }
    bool Put(ByteView bytes) { return WriteSizedBlock(m_buffer, bytes); }
    bool Put(const GlobalBlock& block) { return Put(block.bytes()); }
    bool Put(const std::vector<uint8_t>& bytes) { return Put(ByteView(bytes)); }

    template <size_t N>
    bool Put(const char (&text)[N]) {
        return Put(BytesOf(text));
    }

    // As many fields as there are texts, written in one pass: a table of a thousand costs no more than its bytes.
    template <size_t M, size_t N>
    bool Put(const char (&texts)[M][N]) {
        const std::optional<MutableByteView> room = m_buffer.WriteView(M * (sizeof(uint32_t) + N));
        if (!room) return false;
        uint8_t* field = room->data();
        for (const char(&text)[N] : texts) {
            constexpr uint32_t kLength = N;
            std::memcpy(field, &kLength, sizeof kLength);
            std::memcpy(field + sizeof kLength, text, N);
            field += sizeof kLength + N;
        }
        return true;
    }

    template <class T>
    bool Put(const std::vector<T>& items) {
        return Put(static_cast<uint32_t>(items.size())) &&
               std::ranges::all_of(items, [this](const T& item) { return Put(item); });
    }

    template <class T>
    requires fields::Record<const T, FieldWriter>
    bool Put(const T& record) { return T::Fields(*this, record); }

    template <class Wire, class T>
    bool Put(fields::Converted<Wire, T> field) {
        return Put(static_cast<Wire>(field.value));
    }

    template <class T>
    bool Put(fields::RawBytes<T> field) {
        return m_buffer.WriteValue(field.value);
    }

    template <class T>
    bool Put(fields::SizedBytes<T> field) {
        if constexpr (PlainData<T>) {
            return Put(BytesOf(field.value));
        } else {
            return Put(AsBytes(field.value));
        }
    }

    CMemBuffer& m_buffer;
};

class FieldReader {
public:
    static constexpr bool kReading = true;

    explicit FieldReader(CMemBuffer& buffer) : m_buffer(buffer) {}

    // Stops at the first field that fails.
    bool operator()(auto&&... values) { return (Get(values) && ...); }

private:
    bool Get(fields::Scalar auto& value) { return m_buffer.ReadValue(value); }
    bool Get(bool& value) { return Get(fields::As<uint8_t>(value)); }
    bool Get(std::string& text);
    bool Get(ByteView& bytes);
    bool Get(GlobalBlock& block);  // an empty field gives no block
    bool Get(std::vector<uint8_t>& bytes);
    bool Get(fields::SizedBytes<std::string> field);

    template <size_t N>
    bool Get(char (&text)[N]) {
        return ReadSizedBlockInto(m_buffer, std::span<char>(text));
    }

    // The texts' fields as the writer above makes them are read in one pass; any other field as a field of its own.
    template <size_t M, size_t N>
    bool Get(char (&texts)[M][N]) {
        for (char(&text)[N] : texts) {
            const std::optional<ByteView> field = m_buffer.ReadView(sizeof(uint32_t) + N);
            if (field && ValueAt<uint32_t>(*field) == N) {
                std::memcpy(text, field->data() + sizeof(uint32_t), N);
                text[N - 1] = '\0';
                continue;
            }
            if (field) m_buffer.Seek(-static_cast<int64_t>(field->size()), CMemBuffer::Origin::Current);
            if (!Get(text)) return false;
        }
        return true;
    }

    template <class T>
    bool Get(std::vector<T>& items) {
        uint32_t count = 0;
        if (!Get(count) || count > m_buffer.GetRemaining()) return false;
        // Grown one by one, so that a false count cannot claim more memory than the input backs.
        items.clear();
        while (items.size() < count) {
            if (!Get(items.emplace_back())) return false;
        }
        return true;
    }

    template <fields::Record<FieldReader> T>
    bool Get(T& record) {
        return T::Fields(*this, record);
    }

    template <class Wire, class T>
    bool Get(fields::Converted<Wire, T> field) {
        Wire wire{};
        if (!Get(wire)) return false;
        field.value = static_cast<T>(wire);
        return true;
    }

    template <class T>
    bool Get(fields::RawBytes<T> field) {
        return m_buffer.ReadValue(field.value);
    }

    template <PlainData T>
    bool Get(fields::SizedBytes<T> field) {
        return ReadSizedBlockInto(m_buffer, MutableBytesOf(field.value));
    }

    CMemBuffer& m_buffer;
};

bool WriteFields(CMemBuffer& buffer, const auto&... values) {
    return FieldWriter(buffer)(values...);
}

bool ReadFields(CMemBuffer& buffer, auto&&... values) {
    return FieldReader(buffer)(values...);
}

// A record, or any row of fields, in a block of its own; false when memory ran out.
GlobalBlock PackRecord(const auto&... values) {
    CMemBuffer buffer;
    return WriteFields(buffer, values...) ? buffer.Detach() : GlobalBlock();
}

// Bytes after the record are ignored.
template <class T>
std::optional<T> UnpackRecord(ByteView bytes) {
    CMemBuffer buffer(bytes);
    T record{};
    if (!ReadFields(buffer, record)) return std::nullopt;
    return record;
}
