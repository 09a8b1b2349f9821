/*
 * Converts extended image information to the flat form of the reply record and back. From gives
 * each barcode a fixed text slot and one u32 in each byte column, and writes the other items into
 * a single stream; ToInfo takes these apart again. Both directions share kColumnFields and
 * ValueFields, so a change of order or layout there reaches writer and reader together.
 */
#include "twain/ext_info_record.h"

#include <algorithm>

namespace {

constexpr uint32_t SScannedBarcode::*kColumnFields[] = {&SScannedBarcode::x,        &SScannedBarcode::y,
                                                        &SScannedBarcode::type,     &SScannedBarcode::confidence,
                                                        &SScannedBarcode::rotation, &SScannedBarcode::textLength};

uint32_t ValueCount(const SExtInfoItem& item) {
    switch (item.kind) {
    case ExtInfoKind::Integers: return static_cast<uint32_t>(item.integers.size());
    case ExtInfoKind::Frame: return sizeof(SFrame) / sizeof(float);
    default: return 1;
    }
}

// The same walk serves writing and reading, as io decides. For reading, the kind must be set and
// the integers resized beforehand, since just the elements present are visited.
bool ValueFields(auto&& io, auto& item) {
    switch (item.kind) {
    case ExtInfoKind::Integers: return std::ranges::all_of(item.integers, [&io](auto& value) { return io(value); });
    case ExtInfoKind::Frame: return io(fields::Raw(item.frame));
    case ExtInfoKind::Text:
    case ExtInfoKind::Data:
    case ExtInfoKind::Failure: return io(fields::Sized(item.bytes));
    }
    return false;
}

std::vector<uint8_t> WriteItems(const std::vector<SExtInfoItem>& items) {
    CMemBuffer stream;
    for (const SExtInfoItem& item : items) {
        if (!WriteFields(stream, item.name, ValueCount(item), item.kind) || !ValueFields(FieldWriter(stream), item))
            break;
    }
    return {stream.GetContent().begin(), stream.GetContent().end()};
}

std::vector<SExtInfoItem> ReadItems(ByteView bytes) {
    std::vector<SExtInfoItem> items;
    for (CMemBuffer stream(bytes);;) {
        SExtInfoItem item;
        uint32_t count = 0;
        // A count beyond the bytes that remain cannot be true, and refusing it before the resize
        // keeps a damaged stream from demanding gigabytes. The end of the stream leaves here too,
        // with the items completed so far.
        if (!ReadFields(stream, item.name, count, item.kind) || count > stream.GetRemaining()) return items;
        if (item.kind == ExtInfoKind::Integers) item.integers.resize(count);
        if (!ValueFields(FieldReader(stream), item)) return items;
        items.push_back(std::move(item));
    }
}

}  // namespace

SExtInfoRecord SExtInfoRecord::From(const SExtImageInfo& info) {
    SExtInfoRecord record = {.valid = info.valid, .magType = info.magType, .magData = info.magData};
    record.stream = WriteItems(info.others);
    for (const SScannedBarcode& barcode : info.barcodes) {
        SBarcodeText& slot = record.barcodeTexts.emplace_back();
        // The text may hold zero bytes, so its length goes with it. That counts the bytes kept, at
        // most 1023, and can differ from textLength.
        slot.length = static_cast<uint32_t>(barcode.text.copy(slot.text, SScannedBarcode::kMaxText));

        for (size_t column = 0; column < record.barcodeColumns.size(); ++column) {
            const uint32_t value = column < std::size(kColumnFields) ? barcode.*kColumnFields[column] : 0;
            std::ranges::copy(BytesOf(value), std::back_inserter(record.barcodeColumns[column]));
        }
    }
    return record;
}

SExtImageInfo SExtInfoRecord::ToInfo() const {
    SExtImageInfo info = {.valid = valid, .magType = magType, .magData = magData, .others = ReadItems(stream)};
    for (const SBarcodeText& slot : barcodeTexts) {
        // Taken before emplace_back adds the barcode, so the third one reads its columns at byte
        // 8.
        const size_t offset = info.barcodes.size() * sizeof(uint32_t);
        SScannedBarcode& barcode = info.barcodes.emplace_back();
        barcode.text.assign(slot.text, std::min<size_t>(slot.length, SScannedBarcode::kMaxText));

        for (size_t column = 0; column < std::size(kColumnFields); ++column) {
            barcode.*kColumnFields[column] = ValueAt<uint32_t>(barcodeColumns[column], offset).value_or(0);
        }
    }
    return info;
}
