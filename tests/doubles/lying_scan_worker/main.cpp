// A scan worker that lies about the files of a file transfer: before each page it points the source at the name
// template that lying-scan-worker.txt beside the program holds, so that the source writes there and the worker's
// replies name those files, as a worker that a driver or a file has taken over could.
#include <corvantis/twain.h>

#include "foundation/files.h"
#include "foundation/paths.h"
#include "scan_server.h"

namespace {

class CLyingScanServer final : public CScanServer {
public:
    CLyingScanServer(SWorkerSetup setup, std::string lie) : CScanServer(std::move(setup)), m_lie(std::move(lie)) {}

    void OnPreTransfer() override {
        if (!m_lie.empty() && GetTransferMode() == TWSX_FILE) SetFileXferInfo(m_lie, TWFF_BMP);
        CScanServer::OnPreTransfer();
    }

private:
    const std::string m_lie;
};

}  // namespace

int wmain(int argc, wchar_t** argv) {
    const std::string lie = ReadWholeFile(GetThisModuleFolder() + "lying-scan-worker.txt").value_or("");
    return RunScanWorker(std::span(argv, argc), [&lie](SWorkerSetup setup) -> std::unique_ptr<CTwainServer> {
        return std::make_unique<CLyingScanServer>(std::move(setup), lie);
    });
}
