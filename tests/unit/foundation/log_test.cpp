#include "foundation/log.h"

#include <gmock/gmock.h>

#include <regex>
#include <thread>

#include "foundation/number_range.h"
#include "foundation/string_utils.h"
#include "foundation/win32.h"
#include "support/captured_log.h"

using testing::HasSubstr;

namespace {

// The log with each line's prefix cut down to its last bracket.
std::string Entries(const CapturedLog& log) {
    static const std::regex prefix(
        R"(\[Process:[ \d]{6} Thread:[ \d]{6}\] \[\d\d/\d\d/\d{4} \d\d:\d\d:\d\d\.\d{3}\] )");
    return std::regex_replace(log.Text(), prefix, "");
}

TEST(Log, WritesTheLevelsOfTheMaskAndKeepsTheLastError) {
    const CapturedLog log(14 | 32);
    ::SetLastError(0x80004005);
    Log(LogLevel::Error, "failed %d ", 7);
    Log(LogLevel::Info, "info");
    Log(LogLevel::Verbose, "not in the mask");
    Log(LogLevel{8 | 16}, "only partly in the mask");
    Log(LogLevel{32}, "nameless");
    LogDebug("%s", "my PassWord is secret");
    LogTrace("not tracing");
    SetVerboseLoggingFlag(true);
    LogTrace("tracing");
    SetVerboseLoggingFlag(false);

    EXPECT_EQ(::GetLastError(), 0x80004005);
    EXPECT_EQ(Entries(log),
              "[Error-0-0]: failed 7  GetLastError = 2147500037\n"
              "[Info-0-0]: info\n"
              "[-0-0]: nameless\n"
              "[Debug-0-0]: tracing\n");
}

TEST(Log, KeepsEveryLineWholeAndInItsThreadsOrder) {
    constexpr int kThreads = 4;
    constexpr int kLines = 300;
    const CapturedLog log;
    const std::string padding(1000, 'x');
    std::vector<std::jthread> threads;
    for (int thread = 0; thread < kThreads; ++thread) {
        threads.emplace_back([&, thread] {
            for (int line = 0; line < kLines; ++line) {
                LogDebug("%s %d %d", padding.c_str(), thread, line);
            }
        });
    }
    threads.clear();

    std::vector<int> seen(kThreads);
    for (const std::string& line : SplitString(log.Text(), '\n')) {
        const auto words = SplitString(line.substr(line.find(padding)), ' ');
        const auto number = [&](size_t word) { return ParseDecimalText<int64_t>(words.at(word)).value_or(-1); };
        ASSERT_EQ(number(2), seen.at(number(1))++);
    }
    EXPECT_THAT(seen, testing::Each(kLines));
}

constexpr char kExitLogVariable[] = "CORVANTIS_TEST_EXIT_LOG";

[[noreturn]] void LogAndExit() {
    static constexpr LogProvider kProvider = {
        .levelMask =
            [] {
                LogDebug("from the provider");
                return CapturedLog::kAllLevels;
            },
        .filePath = [] { return std::string(std::getenv(kExitLogVariable)); },
        .workMode = [] { return 3; },
        .workModeSetting = [] { return 7; },
    };
    SetLogProvider(&kProvider);
    LogDebug("%s", std::string(4 << 20, 'x').c_str());
    LogDebug("last words");
    std::exit(0);
}

TEST(LogDeathTest, PendingLinesAreWrittenAtExit) {
    // The child process runs this test from the start, and must use the parent's folder.
    std::optional<TempFolder> folder;
    if (!std::getenv(kExitLogVariable)) _putenv_s(kExitLogVariable, (folder.emplace() / "exit.log").c_str());
    EXPECT_EXIT(LogAndExit(), testing::ExitedWithCode(0), "");
    _putenv_s(kExitLogVariable, "");

    const auto lines = SplitString(ReadTestFile(*folder / "exit.log"), '\n');
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_GT(lines[0].size(), 4u << 20);
    EXPECT_THAT(lines[1], HasSubstr("[Debug-3-7]: last words"));
}

}  // namespace
