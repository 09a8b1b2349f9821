// A scan worker that ends at once, before it has opened its pipe, unless a start before it in the same folder has done
// so; a file beside the program tells.
#include "foundation/files.h"
#include "foundation/paths.h"
#include "scan_server.h"

int wmain(int argc, wchar_t** argv) {
    const std::string mark = GetThisModuleFolder() + "late-scan-worker.started";
    if (CreateFileUtf8(mark, GENERIC_WRITE, 0, CREATE_NEW)) return 0;
    return RunScanWorker(std::span(argv, argc));
}
