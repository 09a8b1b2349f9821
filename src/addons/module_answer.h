// Reads the records of a module's answer as far as its bytes go, whatever its counts and lengths claim: a text is cut
// to what is left, and a list ends with the element in which the bytes ran out.
#pragma once

#include <algorithm>

#include "foundation/record_fields.h"

class ModuleAnswerReader {
public:
    explicit ModuleAnswerReader(ByteView answer) : m_buffer(answer) {}

    bool operator()(auto&&... values) { return (Get(values) && ...); }

private:
    bool Get(fields::Scalar auto& value) { return m_buffer.ReadValue(value); }

    bool Get(fields::SizedBytes<std::string> text) {
        uint32_t length = 0;
        if (!Get(length)) return false;
        text.value = AsText(*m_buffer.ReadView(std::min<size_t>(length, m_buffer.GetRemaining())));
        return true;
    }

    template <class T>
    bool Get(std::vector<T>& items) {
        uint32_t count = 0;
        if (!Get(count)) return false;
        while (items.size() < count) {
            if (m_buffer.GetRemaining() == 0 || !Get(items.emplace_back())) return false;
        }
        return true;
    }

    template <fields::Record<ModuleAnswerReader> T>
    bool Get(T& record) {
        return T::Fields(*this, record);
    }

    CMemBuffer m_buffer;
};

// The list in a block of which the module says that it filled `claimedSize` bytes.
template <class T>
std::vector<T> ReadModuleAnswer(const GlobalBlock& answer, size_t claimedSize) {
    std::vector<T> items;
    ModuleAnswerReader(answer.bytes().first(std::min(claimedSize, answer.size())))(items);
    return items;
}
