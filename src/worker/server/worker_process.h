// The whole life of a worker process: one hidden window, one server, and the message loop between them.
//
// The service starts it with  "-scan" "pipe name" "trace level" "link name" "work mode" "the host's text", or with
// "-settle" "process id" "folder"... to settle what a dead worker left there, after which it ends.
// The caller has marked the process as a worker and initialised the service environment.
#pragma once

#include <functional>
#include <memory>
#include <span>
#include <string>

class CTwainServer;
struct SWorkerSetup;

using ServerFactory = std::function<std::unique_ptr<CTwainServer>(SWorkerSetup)>;

// Both give the process's exit code, at once when the arguments are too few. A worker that is still busy 40 seconds
// after it was told to stop ends the process instead of returning. The first is the file worker.
int RunWorkerProcess(int argc, char** argv);
int RunWorkerProcess(std::span<const std::string> arguments, const ServerFactory& makeServer);
