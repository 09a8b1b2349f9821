// The scan worker. The service starts it for each client; see worker/server/worker_process.h.
#include <string>
#include <vector>

#include "foundation/log.h"
#include "foundation/text_encoding.h"
#include "scan_server.h"
#include "service/environment.h"
#include "worker/server/worker_process.h"

int wmain(int argc, wchar_t** argv) {
    std::vector<std::string> arguments;
    for (const wchar_t* argument : std::span(argv, argc))
        arguments.push_back(WStringToUtf8(argument));

    SetWorkerProcess(true);
    InitServiceEnvironment();
    return RunWorkerProcess(arguments,
                            [](SWorkerSetup setup) { return std::make_unique<CScanServer>(std::move(setup)); });
}
