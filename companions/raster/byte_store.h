// Bytes that can be read, and perhaps written, at any offset: a file, or memory standing in for one. Failures throw.
#pragma once

#include <algorithm>

#include "raster/raster.h"

class ByteStore {
public:
    virtual ~ByteStore() = default;

    virtual uint64_t Size() const = 0;
    // Reads less than `buffer` holds only at the end.
    virtual size_t ReadAt(uint64_t offset, MutableByteView buffer) const = 0;
    // A gap between the end and `offset` is filled with zeros.
    virtual void WriteAt(uint64_t offset, ByteView bytes) = 0;
};

// Someone else's bytes, which must outlive it.
class ReadOnlyStore : public ByteStore {
public:
    explicit ReadOnlyStore(ByteView bytes) : m_bytes(bytes) {}

    uint64_t Size() const override { return m_bytes.size(); }
    void WriteAt(uint64_t, ByteView) override { throw std::logic_error("the store is read-only"); }

    size_t ReadAt(uint64_t offset, MutableByteView buffer) const override {
        const ByteView rest = m_bytes.subspan(std::min(offset, Size()));
        const size_t count = std::min(buffer.size(), rest.size());
        std::copy_n(rest.begin(), count, buffer.begin());
        return count;
    }

private:
    ByteView m_bytes;
};

class MemoryStore : public ByteStore {
public:
    ByteView Bytes() const { return m_bytes; }

    uint64_t Size() const override { return m_bytes.size(); }

    size_t ReadAt(uint64_t offset, MutableByteView buffer) const override {
        return ReadOnlyStore(m_bytes).ReadAt(offset, buffer);
    }

    void WriteAt(uint64_t offset, ByteView bytes) override {
        m_bytes.resize(std::max(Size(), offset + bytes.size()));
        std::copy_n(bytes.data(), bytes.size(), m_bytes.data() + offset);
    }

private:
    ByteVector m_bytes;
};
