// Starts programs for a web client, on the interactive desktop and without inherited handles.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "foundation/handles.h"
#include "service/connection.h"

struct SProcessLaunch {
    std::string application;  // empty: the first word of the command line
    std::string commandLine;
    uint32_t creationFlags = 0;  // with CREATE_SUSPENDED the caller lets it run, and answers for it until then
    bool showWindow = false;
    HANDLE job = nullptr;  // that the process is in from before it runs, if any
};

struct SStartedProcess {
    UniqueHandle handle;
    uint32_t id = 0;
    UniqueHandle mainThread = {};
};

// A job that ends every process in it once its last handle is closed, for SProcessLaunch::job; empty, with the system's
// reason as the thread's last error, when none can be had.
UniqueHandle CreateKillOnCloseJob();

// A primary token of the user who is logged on in the session, bound to that session; empty on failure.
UniqueHandle GetSessionUserToken(uint32_t sessionId);

// The token of a running process; empty on failure.
UniqueHandle GetClientProcessToken(uint32_t processId);

// Where the token of a client's user can come from, in the order of preference.
struct SUserTokenSources {
    std::function<UniqueHandle(uint32_t sessionId)> ofSession = GetSessionUserToken;
    std::function<UniqueHandle(uint32_t processId)> ofProcess = GetClientProcessToken;
};

// Starts the program as the user of the client's session or, failing that, of the client's process, with that
// user's environment. Nothing when neither token can be had or the start fails.
std::optional<SStartedProcess> CreateProcessAsCurrentLogonUser(const SProcessLaunch& launch, SConnectionOwner client,
                                                               const SUserTokenSources& tokens = {});

// Starts the program as the library's own user. Failure leaves the reason in the thread's last error.
std::optional<SStartedProcess> CreateProcessAsServiceUser(const SProcessLaunch& launch);
