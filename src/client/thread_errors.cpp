#include "client/thread_errors.h"

#include "foundation/win32.h"

void ThreadErrors::SetCode(ErrorCode code, int32_t subCode) {
    const std::scoped_lock lock(m_lock);
    Record& record = m_records[::GetCurrentThreadId()];
    record.code = code;
    record.subCode = subCode;
}

void ThreadErrors::SetDetail(std::string_view text) {
    const std::scoped_lock lock(m_lock);
    m_records[::GetCurrentThreadId()].detail = text;
}

std::optional<ThreadErrors::Record> ThreadErrors::Find() const {
    const std::scoped_lock lock(m_lock);
    const auto found = m_records.find(::GetCurrentThreadId());
    if (found == m_records.end()) return std::nullopt;
    return found->second;
}
