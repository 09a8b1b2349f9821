/*
 * Turns the memory block behind a TW_CAPABILITY into an SContainer and back. Read copies the block
 * and walks it front to back: the item type, then the counts and indices that the container type
 * calls for, then the items. Write lays out the same fields in the same order. Both take an item's
 * width from FieldSize, so that the two directions agree. Integers, booleans and fixed-point
 * numbers are all held as double in between.
 */
#include "container.h"

#include "foundation/mem_buffer.h"
#include "foundation/string_utils.h"
#include "reply.h"

namespace {

constexpr TW_UINT32 kRangeItems = 5;

// By item type, up to TWTY_STR255.
constexpr size_t kItemSizes[] = {1, 2, 4, 1, 2, 4, 2, 4, 16, 34, 66, 130, 256};

// Outside a list, an item takes up a whole 32-bit field at least.
size_t FieldSize(TW_UINT16 conType, TW_UINT16 itemType) {
    // A TWTY_BOOL thus takes four bytes as a TWON_ONEVALUE, but two in an array. The item type
    // serves as an index here, so Read checks its range before it calls.
    const bool isList = conType == TWON_ARRAY || conType == TWON_ENUMERATION;
    return std::max(kItemSizes[itemType], isList ? 0 : sizeof(TW_UINT32));
}

template <class T>
Item Number(ByteView field) {
    return static_cast<double>(*ValueAt<T>(field));
}

Item ReadItem(TW_UINT16 itemType, ByteView field) {
    switch (itemType) {
    case TWTY_INT8: return Number<int8_t>(field);
    case TWTY_INT16: return Number<int16_t>(field);
    case TWTY_INT32: return Number<int32_t>(field);
    case TWTY_UINT8: return Number<uint8_t>(field);
    case TWTY_UINT16:
    case TWTY_BOOL: return Number<uint16_t>(field);
    case TWTY_UINT32: return Number<uint32_t>(field);
    case TWTY_FIX32: return FromFix32(*ValueAt<TW_FIX32>(field));
    case TWTY_FRAME: return FromTwain(*ValueAt<TW_FRAME>(field));
    default: return std::string(FixedText(AsText(field)));
    }
}

std::string ItemBytes(TW_UINT16 itemType, const Item& item) {
    const auto bytes = [](const auto& value) { return std::string(AsText(BytesOf(value))); };
    // All eight bytes go out, lowest first, and Write cuts them to the field. The value is
    // sign-extended, so -1 fills a 32-bit field with FF throughout, and a TWTY_INT16 in an array
    // keeps FF FF.
    if (itemType <= TWTY_BOOL) return bytes(static_cast<int64_t>(std::get<double>(item)));
    if (itemType == TWTY_FIX32) return bytes(ToFix32(std::get<double>(item)));
    if (itemType == TWTY_FRAME) return bytes(ToTwain(std::get<Frame>(item)));
    return std::get<std::string>(item);
}

}  // namespace

TW_FRAME ToTwain(const Frame& frame) {
    return {ToFix32(frame[0]), ToFix32(frame[1]), ToFix32(frame[2]), ToFix32(frame[3])};
}

Frame FromTwain(const TW_FRAME& frame) {
    return {FromFix32(frame.Left), FromFix32(frame.Top), FromFix32(frame.Right), FromFix32(frame.Bottom)};
}

std::optional<SContainer> SContainer::Read(const TW_CAPABILITY& capability) {
    const std::vector<uint8_t> block = CopyBlock(capability.hContainer);
    CMemBuffer in{ByteView(block)};
    SContainer container = {capability.ConType};
    if (!in.ReadValue(container.itemType) || container.itemType >= std::size(kItemSizes)) return std::nullopt;

    TW_UINT32 count = 1;
    switch (container.conType) {
    case TWON_ONEVALUE: break;
    case TWON_RANGE: count = kRangeItems; break;
    case TWON_ARRAY:
        if (!in.ReadValue(count)) return std::nullopt;
        break;
    case TWON_ENUMERATION:
        // An empty enumeration fails too, as index 0 is not below a count of 0.
        if (!in.ReadValue(count) || !in.ReadValue(container.currentIndex) || !in.ReadValue(container.defaultIndex) ||
            container.currentIndex >= count) {
            return std::nullopt;
        }
        break;
    default: return std::nullopt;
    }

    // The count comes from the block, so no space is reserved for it: one that is too high ends at
    // the first field that is not there.
    while (container.items.size() < count) {
        const std::optional<ByteView> field = in.ReadView(FieldSize(container.conType, container.itemType));
        if (!field) return std::nullopt;
        container.items.push_back(ReadItem(container.itemType, *field));
    }
    return container;
}

void SContainer::Write(TW_CAPABILITY& capability) const {
    CMemBuffer out;
    out.WriteValue(itemType);
    if (conType == TWON_ARRAY || conType == TWON_ENUMERATION) out.WriteValue(static_cast<TW_UINT32>(items.size()));
    if (conType == TWON_ENUMERATION) {
        out.WriteValue(currentIndex);
        out.WriteValue(defaultIndex);
    }
    for (const Item& item : items) {
        std::string field = ItemBytes(itemType, item);
        // Short values are filled up with zeros; integers lose the upper bytes that the field has
        // no room for.
        field.resize(FieldSize(conType, itemType));
        out.Write(AsBytes(field));
    }
    capability.ConType = conType;
    capability.hContainer = HandOver(out.GetContent());
}
