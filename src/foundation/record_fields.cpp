#include "foundation/record_fields.h"

bool FieldReader::Get(std::string& text) {
    auto field = ReadSizedString(m_buffer);
    if (field) text = std::move(*field);
    return field.has_value();
}

bool FieldReader::Get(ByteView& bytes) {
    const auto field = ReadSizedBlock(m_buffer);
    if (field) bytes = *field;
    return field.has_value();
}

bool FieldReader::Get(GlobalBlock& block) {
    ByteView field;
    if (!Get(field)) return false;
    block = field.empty() ? GlobalBlock() : GlobalBlock::CopyOf(field);
    return block.size() == field.size();
}

bool FieldReader::Get(std::vector<uint8_t>& bytes) {
    ByteView field;
    if (!Get(field)) return false;
    bytes.assign(field.begin(), field.end());
    return true;
}

bool FieldReader::Get(fields::SizedBytes<std::string> field) {
    ByteView bytes;
    if (!Get(bytes)) return false;
    field.value = AsText(bytes);
    return true;
}
