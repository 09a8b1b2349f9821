#include "twain/cap_container.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "foundation/string_utils.h"

namespace {

constexpr double SCapRange::*kRangeFields[kRangeItemCount] = {&SCapRange::minValue, &SCapRange::maxValue,
                                                              &SCapRange::stepSize, &SCapRange::defaultValue,
                                                              &SCapRange::currentValue};

// The work area has no room for the longer string types.
constexpr bool IsWorkAreaString(TW_UINT16 itemType) {
    return itemType >= TWTY_STR32 && itemType <= TWTY_STR255;
}

size_t FirstItemOffset(TW_UINT16 conType) {
    switch (conType) {
    case TWON_ARRAY: return offsetof(TW_ARRAY, ItemList);
    case TWON_ENUMERATION: return offsetof(TW_ENUMERATION, ItemList);
    case TWON_RANGE: return offsetof(TW_RANGE, MinValue);
    default: return offsetof(TW_ONEVALUE, Item);
    }
}

size_t ItemStride(TW_UINT16 conType, TW_UINT16 itemType) {
    return conType == TWON_RANGE ? sizeof(TW_UINT32) : TwainTypeSize(itemType);
}

template <class T>
T ValueOrZero(ByteView bytes) {
    return ValueAt<T>(bytes).value_or(T{});
}

void ReadItem(const STwainItem& item, double& number, SFrame& frame, TW_STR255& text) {
    if (item.type <= TWTY_FIX32) {
        number = item.Number();
    } else if (item.type == TWTY_FRAME) {
        frame = item.Frame();
    } else if (IsWorkAreaString(item.type)) {
        CopyToFixedText(text, item.Text().substr(0, TwainTypeSize(item.type) - 1));
    }
}

// As much of the value as the field holds: an integer's low bytes come first.
void Store(MutableByteView field, const auto& value) {
    std::memcpy(field.data(), &value, std::min(field.size(), sizeof value));
}

void WriteNumber(MutableByteView field, TW_UINT16 itemType, double number) {
    if (IsIntegerType(itemType)) Store(field, ToItemBits(number));
    if (itemType == TWTY_FIX32) Store(field, FloatToFix32(static_cast<float>(number)));
}

void WriteItem(MutableByteView field, TW_UINT16 itemType, double number, const SFrame& frame, const TW_STR255& text) {
    if (itemType == TWTY_FRAME) {
        Store(field, ToTwainFrame(frame));
    } else if (IsWorkAreaString(itemType)) {
        CopyToFixedText({reinterpret_cast<char*>(field.data()), TwainTypeSize(itemType)}, FixedText(text));
    } else {
        WriteNumber(field, itemType, number);
    }
}

size_t ContainerSize(const CCapWorkArea& area, TW_UINT16 itemType) {
    const size_t itemsSize = area.ItemCount() * TwainTypeSize(itemType);
    switch (area.conType) {
    case TWON_ARRAY: return sizeof(TW_ARRAY) + itemsSize;
    case TWON_ENUMERATION: return sizeof(TW_ENUMERATION) + itemsSize;
    case TWON_RANGE: return sizeof(TW_RANGE);
    default: return sizeof(TW_ONEVALUE) + sizeof(TW_STR255);
    }
}

void WriteRange(MutableByteView fields, const SCapRange& range, TW_UINT16 itemType) {
    const size_t width = itemType == TWTY_INT16 ? sizeof(TW_INT16) : sizeof(TW_UINT32);
    for (size_t i = 0; i < kRangeItemCount; ++i) {
        WriteNumber(fields.subspan(i * sizeof(TW_UINT32), width), itemType, range.*kRangeFields[i]);
    }
}

void WriteList(MutableByteView list, const CCapWorkArea& area, TW_UINT16 itemType) {
    const SCapItems& items = area.Items();
    const size_t size = TwainTypeSize(itemType);
    for (size_t i = 0; i < area.ItemCount(); ++i) {
        WriteItem(list.subspan(i * size, size), itemType, items.values[i], items.frames[i], items.strings[i]);
    }
}

}  // namespace

uint32_t STwainItem::Bits() const {
    switch (type) {
    case TWTY_INT8: return ValueOrZero<int8_t>(bytes);
    case TWTY_INT16: return ValueOrZero<int16_t>(bytes);
    case TWTY_UINT8: return ValueOrZero<uint8_t>(bytes);
    case TWTY_UINT16:
    case TWTY_BOOL: return ValueOrZero<uint16_t>(bytes);
    case TWTY_INT32:
    case TWTY_UINT32: return ValueOrZero<uint32_t>(bytes);
    default: return 0;
    }
}

double STwainItem::Number() const {
    if (type == TWTY_FIX32) return Fix32ToFloat(ValueOrZero<TW_FIX32>(bytes));
    if (type <= TWTY_INT32) return static_cast<int32_t>(Bits());
    return Bits();
}

SFrame STwainItem::Frame() const {
    return type == TWTY_FRAME ? FromTwainFrame(ValueOrZero<TW_FRAME>(bytes)) : SFrame();
}

std::string_view STwainItem::Text() const {
    return IsStringType(type) ? FixedText(AsText(bytes)) : std::string_view();
}

CCapContainer::CCapContainer(const TW_CAPABILITY& answer) : m_conType(answer.ConType), m_block(answer.hContainer) {}

uint32_t CCapContainer::Count() const {
    if (m_conType == TWON_ONEVALUE) return 1;
    if (m_conType == TWON_RANGE) return kRangeItemCount;
    const size_t size = m_block.Bytes().size();
    if (!IsList() || size < FirstItemOffset(m_conType)) return 0;

    const size_t room = (size - FirstItemOffset(m_conType)) / std::max<size_t>(TwainTypeSize(ItemType()), 1);
    static_assert(offsetof(TW_ARRAY, NumItems) == offsetof(TW_ENUMERATION, NumItems));
    return static_cast<uint32_t>(std::min<size_t>(Field<uint32_t>(offsetof(TW_ARRAY, NumItems)), room));
}

STwainItem CCapContainer::Item(uint32_t index) const {
    const ByteView block = m_block.Bytes();
    const TW_UINT16 type = ItemType();
    const size_t offset = FirstItemOffset(m_conType) + index * ItemStride(m_conType, type);
    if (index >= Count() || offset > block.size()) return {type, {}};
    return {type, block.subspan(offset, std::min(TwainTypeSize(type), block.size() - offset))};
}

void CCapContainer::CopyTo(CCapWorkArea& area) const {
    area.conType = m_conType;
    if (!IsContainerType(m_conType)) return;
    area.valueType = ItemType();

    switch (m_conType) {
    case TWON_ONEVALUE: ReadItem(Item(0), area.value, area.frame, area.valueString); return;
    case TWON_RANGE:
        area.range.itemType = ItemType();
        for (uint32_t i = 0; i < kRangeItemCount; ++i) {
            area.range.*kRangeFields[i] = Item(i).Number();
        }
        return;
    case TWON_ARRAY: area.array = {ItemType(), Count()}; break;
    case TWON_ENUMERATION: area.enumeration = {ItemType(), Count(), CurrentIndex(), DefaultIndex()}; break;
    }

    SCapItems& items = area.Items();
    for (uint32_t i = 0; i < area.ItemCount(); ++i) {
        ReadItem(Item(i), items.values[i], items.frames[i], items.strings[i]);
    }
}

CDriverBlock BuildCapContainer(const CCapWorkArea& area, TW_UINT16 itemType) {
    CDriverBlock block = CDriverBlock::Allocate(ContainerSize(area, itemType));
    if (!block) return block;
    const MutableByteView header = block.Bytes().first(FirstItemOffset(area.conType));
    const MutableByteView items = block.Bytes().subspan(header.size());

    switch (area.conType) {
    case TWON_ARRAY:
        Store(header, TW_ARRAY{itemType, area.ItemCount()});
        WriteList(items, area, itemType);
        break;
    case TWON_ENUMERATION:
        Store(header, TW_ENUMERATION{itemType, area.ItemCount(), area.enumeration.currentIndex});
        WriteList(items, area, itemType);
        break;
    case TWON_RANGE:
        Store(header, itemType);
        WriteRange(items, area.range, itemType);
        break;
    default: Store(header, itemType); WriteItem(items, itemType, area.value, area.frame, area.valueString);
    }
    return block;
}

uint32_t ToItemBits(double number) {
    constexpr double kModulus = 0x1p32;
    if (!std::isfinite(number)) return 0;
    return static_cast<uint32_t>(static_cast<int64_t>(std::fmod(number, kModulus)));
}
