// The last error of each thread that uses one object. Every call concerns the calling thread's record alone.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/error_code.h"

class ThreadErrors {
public:
    struct Record {
        ErrorCode code = ErrorCode::Success;
        int32_t subCode = 0;
        std::string detail;
    };

    void SetCode(ErrorCode code, int32_t subCode);
    void SetDetail(std::string_view text);

    // Nothing for a thread that has set neither.
    std::optional<Record> Find() const;

private:
    mutable std::mutex m_lock;
    std::map<uint32_t, Record> m_records;  // by thread id; the system reuses those, which bounds the map
};
