// A scan worker that ends at once, before it has opened its pipe, unless a start before it in the same folder has done
// so; a file beside the program tells.
#include <string>
#include <vector>

#include "foundation/files.h"
#include "foundation/log.h"
#include "foundation/paths.h"
#include "foundation/text_encoding.h"
#include "scan_server.h"
#include "service/environment.h"
#include "worker/server/worker_process.h"

int wmain(int argc, wchar_t** argv) {
    const std::string mark = GetThisModuleFolder() + "late-scan-worker.started";
    if (CreateFileUtf8(mark, GENERIC_WRITE, 0, CREATE_NEW)) return 0;

    std::vector<std::string> arguments;
    for (const wchar_t* argument : std::span(argv, argc))
        arguments.push_back(WStringToUtf8(argument));
    SetWorkerProcess(true);
    InitServiceEnvironment();
    return RunWorkerProcess(arguments,
                            [](SWorkerSetup setup) { return std::make_unique<CScanServer>(std::move(setup)); });
}
