#include "support/captured_log.h"

#include <atomic>
#include <mutex>

#include "foundation/files.h"
#include "foundation/log.h"

namespace {

constexpr char kFileName[] = "captured.log";

std::atomic<uint32_t> g_levelMask;
std::mutex g_pathMutex;
std::string g_path;

constexpr LogProvider kProvider = {
    .levelMask = [] { return g_levelMask.load(); },
    .filePath =
        [] {
            const std::lock_guard lock(g_pathMutex);
            return g_path;
        },
    .workMode = [] { return 0; },
    .workModeSetting = [] { return 0; },
};

}  // namespace

CapturedLog::CapturedLog(uint32_t levelMask) {
    const std::lock_guard lock(g_pathMutex);
    g_path = m_folder / kFileName;
    g_levelMask = levelMask;
    SetLogProvider(&kProvider);
}

CapturedLog::~CapturedLog() {
    SetLogProvider(nullptr);
    FlushLog();
}

std::string CapturedLog::Text() const {
    FlushLog();
    const UniqueHandle file =
        CreateFileUtf8(m_folder / kFileName, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);
    std::string text(GetOpenFileSize(file.get()).value_or(0), '\0');
    ReadExactly(file.get(), AsMutableBytes(text));
    return text;
}
