#include "foundation/log_writer.h"

#include <chrono>
#include <cstdlib>
#include <utility>

#include "foundation/files.h"
#include "foundation/immortal.h"
#include "foundation/this_module.h"

namespace {

constexpr std::chrono::seconds kExitLockTimeout{1};

void AppendTextToFile(std::string_view path, std::string_view text) {
    const UniqueHandle file =
        CreateFileUtf8(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_ALWAYS);
    if (file) WriteAll(file.get(), AsBytes(text));
}

}  // namespace

CAsyncLogWriter& CAsyncLogWriter::Instance() {
    static Immortal<CAsyncLogWriter> writer;
    [[maybe_unused]] static const int registered = std::atexit([] { writer->FlushAtExit(); });
    return *writer;
}

void CAsyncLogWriter::AppendAsync(std::string_view text, std::string_view path) {
    if (path.empty()) return;
    const std::lock_guard lock(m_pendingMutex);
    if (m_pending.empty() || m_pending.back().path != path) m_pending.push_back({std::string(path), {}});
    m_pending.back().text += text;
    if (!m_taskQueued) m_taskQueued = StartTask();
}

void CAsyncLogWriter::Flush() {
    const std::lock_guard fileLock(m_fileMutex);
    std::unique_lock pendingLock(m_pendingMutex);
    const std::vector<Batch> batches = std::exchange(m_pending, {});
    m_taskQueued = false;  // a line that arrives during the append starts the next task
    pendingLock.unlock();
    AppendBatches(batches);
}

namespace {

void CALLBACK FlushTask(PTP_CALLBACK_INSTANCE, void* writer) {
    static_cast<CAsyncLogWriter*>(writer)->Flush();
}

}  // namespace

bool CAsyncLogWriter::StartTask() {
    TP_CALLBACK_ENVIRON environment;
    ::InitializeThreadpoolEnvironment(&environment);
    ::SetThreadpoolCallbackLibrary(&environment, GetThisModule());  // the library stays loaded until the task is done
    return ::TrySubmitThreadpoolCallback(FlushTask, this, &environment);
}

// When a process ends, the system kills its other threads before a library cleans up, perhaps with a lock in hand.
void CAsyncLogWriter::FlushAtExit() {
    const std::unique_lock fileLock(m_fileMutex, kExitLockTimeout);
    const std::unique_lock pendingLock(m_pendingMutex, kExitLockTimeout);
    if (pendingLock) AppendBatches(std::exchange(m_pending, {}));
}

void CAsyncLogWriter::AppendBatches(const std::vector<Batch>& batches) {
    try {
        for (const Batch& batch : batches) {
            AppendTextToFile(batch.path, batch.text);
        }
    } catch (const std::bad_alloc&) {
        // The log must not take the process down with it.
    }
}
