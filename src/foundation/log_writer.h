// The back end of the log: collects lines and appends them to their files on a pool thread, in order of arrival.
// Text that cannot be written is lost without a report. What is pending when the process ends normally is written then.
#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

class CAsyncLogWriter {
public:
    static CAsyncLogWriter& Instance();

    // Never waits for the disk.
    void AppendAsync(std::string_view text, std::string_view path);
    // Writes what is pending on the calling thread, after the append that may be running.
    void Flush();

private:
    struct Batch {
        std::string path;
        std::string text;
    };

    bool StartTask();
    void FlushAtExit();
    static void AppendBatches(const std::vector<Batch>& batches);

    std::timed_mutex m_fileMutex;  // held from taking lines until they are written, which keeps their order
    std::timed_mutex m_pendingMutex;
    std::vector<Batch> m_pending;
    bool m_taskQueued = false;
};
