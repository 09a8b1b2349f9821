// The move-only owner of a fixed global-memory block: the form of every DIB and payload, and what modules and drivers
// exchange with us. A fixed block's handle is its address.
//
// Nothing here throws: a block that could not be allocated is false. A block of size 0 that was allocated is true.
// It converts to ByteView and MutableByteView.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

#include "foundation/bytes.h"

class GlobalBlock {
public:
    GlobalBlock() = default;
    GlobalBlock(GlobalBlock&& other) noexcept { swap(other); }
    ~GlobalBlock() { reset(); }

    GlobalBlock& operator=(GlobalBlock&& other) noexcept {
        GlobalBlock(std::move(other)).swap(*this);
        return *this;
    }

    [[nodiscard]] static GlobalBlock Allocate(size_t size);  // content undefined
    [[nodiscard]] static GlobalBlock AllocateZeroed(size_t size);
    [[nodiscard]] static GlobalBlock CopyOf(ByteView bytes);
    // Takes over a global-memory handle (null gives an empty owner). A movable block is copied to a fixed one and
    // freed.
    [[nodiscard]] static GlobalBlock Adopt(void* handle);

    [[nodiscard]] GlobalBlock Clone() const { return m_data ? CopyOf(bytes()) : GlobalBlock(); }

    // Keeps the content up to the smaller size; the address may change. False, and no change, when memory runs out.
    // Shrinking always succeeds.
    bool Resize(size_t size);

    explicit operator bool() const { return m_data != nullptr; }
    bool empty() const { return m_size == 0; }
    size_t size() const { return m_size; }
    uint8_t* data() { return m_data; }
    const uint8_t* data() const { return m_data; }
    uint8_t* begin() { return m_data; }
    const uint8_t* begin() const { return m_data; }
    uint8_t* end() { return m_data + m_size; }
    const uint8_t* end() const { return m_data + m_size; }
    MutableByteView bytes() { return {m_data, m_size}; }
    ByteView bytes() const { return {m_data, m_size}; }

    // The HGLOBAL, still owned.
    void* get() const { return m_data; }

    // The HGLOBAL, which the receiver must free.
    [[nodiscard]] void* release() {
        m_size = 0;
        return std::exchange(m_data, nullptr);
    }

    void reset();

    void swap(GlobalBlock& other) noexcept {
        std::swap(m_data, other.m_data);
        std::swap(m_size, other.m_size);
    }

private:
    GlobalBlock(void* data, size_t size) : m_data(static_cast<uint8_t*>(data)), m_size(data ? size : 0) {}

    uint8_t* m_data = nullptr;
    size_t m_size = 0;
};
