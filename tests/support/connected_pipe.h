// Names and ends of worker pipes, for tests that play one side of the link in their own process.
#pragma once

#include <stdexcept>
#include <string>

#include "foundation/identifiers.h"
#include "worker/link/pipe.h"

inline std::string NewPipeName() {
    return R"(\\.\pipe\test_)" + NewUuidString();
}

// It cannot be ended through this handle.
inline UniqueHandle ThisProcess() {
    return UniqueHandle(::OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, ::GetCurrentProcessId()));
}

struct ConnectedPipe {
    ConnectedPipe() {
        if (client.Connect(name, ThisProcess().get(), 0) != PipeResult::Done || server.Connect(0) != PipeResult::Done) {
            throw std::runtime_error("cannot connect " + name);
        }
    }

    const std::string name = NewPipeName();
    CPipeCommunicationServer server{name};
    CPipeCommunicationClient client;
};
