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
    struct Entry {
        uint64_t threadSerial = 0;
        Record record;
    };

    Record& OwnRecord();

    mutable std::mutex m_lock;
    // By thread id. The system reuses those, which bounds the map; the serial tells the new thread from the old.
    std::map<uint32_t, Entry> m_entries;
};
