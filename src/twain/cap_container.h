// TWAIN's four containers: reading those that a source answers with, and building those that it is sent.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "foundation/bytes.h"
#include "twain/cap_work_area.h"
#include "twain/driver_block.h"

// One item where it lies. Bytes that it lacks, and a reading that does not suit its type, give zero or "".
struct STwainItem {
    TW_UINT16 type;
    ByteView bytes;

    // The 32 bits of an integer, sign-extended when its type is signed.
    uint32_t Bits() const;
    // An integer or a fixed-point number.
    double Number() const;
    SFrame Frame() const;
    // In the ANSI code page.
    std::string_view Text() const;
};

// The items of a range, in their order.
enum RangeItem : uint32_t { kRangeMin, kRangeMax, kRangeStep, kRangeDefault, kRangeCurrent, kRangeItemCount };

// Owns a source's container. Whatever the container claims, nothing is read outside its block.
class CCapContainer {
public:
    explicit CCapContainer(const TW_CAPABILITY& answer);

    // False when the source handed back no block, or one that cannot be read.
    explicit operator bool() const { return static_cast<bool>(m_block); }
    TW_UINT16 ConType() const { return m_conType; }
    TW_UINT16 ItemType() const { return Field<TW_UINT16>(0); }
    bool IsList() const { return m_conType == TWON_ARRAY || m_conType == TWON_ENUMERATION; }

    // For a list, no more than its block has room for.
    uint32_t Count() const;
    STwainItem Item(uint32_t index) const;

    // Of an enumeration. They need not be below Count().
    uint32_t CurrentIndex() const { return Field<uint32_t>(offsetof(TW_ENUMERATION, CurrentIndex)); }
    uint32_t DefaultIndex() const { return Field<uint32_t>(offsetof(TW_ENUMERATION, DefaultIndex)); }

    // The whole Item field of a single value, whatever type the source gave it.
    uint32_t RawValue() const { return Field<uint32_t>(offsetof(TW_ONEVALUE, Item)); }

    void CopyTo(CCapWorkArea& area) const;

private:
    template <class T>
    T Field(size_t offset) const {
        return ValueAt<T>(m_block.Bytes(), offset).value_or(0);
    }

    TW_UINT16 m_conType;
    CDriverBlock m_block;
};

constexpr bool IsContainerType(TW_UINT16 conType) {
    return conType >= TWON_ARRAY && conType <= TWON_RANGE;
}

// The work area's values in a container of its type, which must be one of the four. False when memory ran out.
CDriverBlock BuildCapContainer(const CCapWorkArea& area, TW_UINT16 itemType);

// The low 32 bits of a number's whole part, so that -1 and 4294967295 are the same item.
uint32_t ToItemBits(double number);
