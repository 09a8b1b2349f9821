// The server of the scan worker, the one process that calls the TWAIN manager and the drivers behind it.
#pragma once

#include <span>

#include "worker/server/twain_server.h"
#include "worker/server/worker_process.h"

class CScanServer : public CTwainServer {
public:
    using CTwainServer::CTwainServer;

    void OnPostAllTransfers() override;
    void OnSourceUIClose() override { SendTransferEvent(PacketEvent::SourceUIClose); }

protected:
    AddOnResult<GlobalBlock> DecodeTransfer(ByteView file) override;

private:
    void RunScanTask(MemberId operation) override;
    bool ShowsDialog(MemberId operation) const;
};

// The scan worker's whole process, from its command line to its exit code; the second for a server of another class.
int RunScanWorker(std::span<wchar_t*> commandLine);
int RunScanWorker(std::span<wchar_t*> commandLine, const ServerFactory& makeServer);
