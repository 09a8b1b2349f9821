// The file worker with the server linked in, so that the suites below the library's exports need not build them.
#include "foundation/log.h"
#include "service/environment.h"
#include "worker/server/worker_process.h"

int main(int argc, char** argv) {
    SetWorkerProcess(true);
    InitServiceEnvironment();
    return RunWorkerProcess(argc, argv);
}
