// The scan worker. The service starts it for each client; see worker/server/worker_process.h.
#include "scan_server.h"

int wmain(int argc, wchar_t** argv) {
    return RunScanWorker(std::span(argv, argc));
}
