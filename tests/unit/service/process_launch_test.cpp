#include "service/process_launch.h"

#include <gmock/gmock.h>

namespace {

constexpr DWORD kExitCode = 42;
const SProcessLaunch kLaunch{.commandLine = "cmd.exe /c exit 42", .creationFlags = CREATE_NO_WINDOW};

DWORD WaitForExit(const SStartedProcess& process) {
    DWORD code = 0;
    ::WaitForSingleObject(process.handle.get(), INFINITE);
    ::GetExitCodeProcess(process.handle.get(), &code);
    return code;
}

TEST(ProcessLaunch, PrefersTheSessionsUserToTheClientProcesss) {
    struct Case {
        SConnectionOwner client;
        bool sessionHasUser;
        bool processOpens;
        const char* asked;
        bool starts;
    };
    const Case cases[] = {
        {{.processId = 7, .sessionId = 2}, true, true, "session 2;", true},
        {{.processId = 7, .sessionId = 2}, false, true, "session 2;process 7;", true},
        {{.processId = 7, .sessionId = 0}, true, true, "process 7;", true},
        {{.processId = 7, .sessionId = 2}, false, false, "session 2;process 7;", false},
        {{.processId = 0, .sessionId = 0}, true, true, "", false},
    };
    for (const Case& test : cases) {
        std::string asked;
        const auto source = [&](std::string name, bool hasToken) {
            return [&asked, name, hasToken](uint32_t id) {
                asked += name + ' ' + std::to_string(id) + ';';
                return hasToken ? GetClientProcessToken(::GetCurrentProcessId()) : UniqueHandle();
            };
        };
        const auto process = CreateProcessAsCurrentLogonUser(
            kLaunch, test.client, {source("session", test.sessionHasUser), source("process", test.processOpens)});

        EXPECT_EQ(asked, test.asked);
        EXPECT_EQ(process && WaitForExit(*process) == kExitCode, test.starts) << test.asked;
    }
}

TEST(ProcessLaunch, StartsWithTheSystemsTokensAndReportsAMissingProgram) {
    const auto asUser =
        CreateProcessAsCurrentLogonUser(kLaunch, {.processId = ::GetCurrentProcessId(), .sessionId = 1});
    const auto asService = CreateProcessAsServiceUser(kLaunch);
    ASSERT_TRUE(asUser && asService);
    EXPECT_EQ(WaitForExit(*asUser), kExitCode);
    EXPECT_EQ(WaitForExit(*asService), kExitCode);

    EXPECT_FALSE(CreateProcessAsServiceUser({.application = "C:\\missing.exe", .commandLine = kLaunch.commandLine}));
}

// In its job before any code of its own has run, whatever token it starts with: the job's end ends a process that never
// got to run, as one left suspended by a parent that ended during its start.
TEST(ProcessLaunch, PutsTheProcessInItsJobBeforeItRuns) {
    const auto startIn = [](HANDLE job, bool asUser) {
        const SProcessLaunch launch{
            .commandLine = kLaunch.commandLine, .creationFlags = CREATE_NO_WINDOW | CREATE_SUSPENDED, .job = job};
        return asUser ? CreateProcessAsCurrentLogonUser(launch, {.processId = ::GetCurrentProcessId(), .sessionId = 1})
                      : CreateProcessAsServiceUser(launch);
    };
    for (const bool asUser : {false, true}) {
        UniqueHandle job(::CreateJobObjectW(nullptr, nullptr));
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        ASSERT_TRUE(::SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits, sizeof limits));

        const auto process = startIn(job.get(), asUser);
        ASSERT_TRUE(process) << asUser;
        BOOL inJob = FALSE;
        EXPECT_TRUE(::IsProcessInJob(process->handle.get(), job.get(), &inJob) && inJob) << asUser;
        if (!inJob) ::TerminateProcess(process->handle.get(), kExitCode);  // else it would wait for ever
        job.reset();
        EXPECT_NE(WaitForExit(*process), kExitCode) << asUser;
    }
}

}  // namespace
