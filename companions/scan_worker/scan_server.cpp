#include "scan_server.h"

#include <new>
#include <string>
#include <vector>

#include "foundation/log.h"
#include "foundation/text_encoding.h"
#include "raster/formats.h"
#include "service/environment.h"

int RunScanWorker(std::span<wchar_t*> commandLine) {
    return RunScanWorker(commandLine,
                         [](SWorkerSetup setup) { return std::make_unique<CScanServer>(std::move(setup)); });
}

int RunScanWorker(std::span<wchar_t*> commandLine, const ServerFactory& makeServer) {
    std::vector<std::string> arguments;
    for (const wchar_t* argument : commandLine)
        arguments.push_back(WStringToUtf8(argument));

    SetWorkerProcess(true);
    InitServiceEnvironment();
    return RunWorkerProcess(arguments, makeServer);
}

void CScanServer::RunScanTask(MemberId operation) {
    if (ShowsDialog(operation)) BringToFront();

    const std::optional<bool> succeeded = RunRoutedOperation(operation);
    if (!succeeded) SetErrorCode(ErrorCode::MethodNotSupported);
    if (succeeded != true || !IsTransferTask(operation)) return ReplyWithState();

    // The source is enabled, and its events answer the request. It may have signalled already, into a loop of its own.
    Wake();
}

bool CScanServer::ShowsDialog(MemberId operation) const {
    return operation == MemberId::SelectSource || operation == MemberId::EnableSourceUI ||
           (operation == MemberId::EnableSource && m_bShowUI);
}

void CScanServer::OnPostAllTransfers() {
    if (IsScanTaskRunning()) return CTwainServer::OnPostAllTransfers();
    // A jam or a cancel has ended the request. Left enabled, the source would refuse the next one's settings, and its
    // dialog would invite a scan that nobody takes.
    DisableSource();
}

// With the coders that the codec module has, so that a page comes out as the service made it of the same bytes before;
// a worker of either bitness has them linked in.
AddOnResult<GlobalBlock> CScanServer::DecodeTransfer(ByteView file) {
    try {
        return {.value = DecodeFirstPage(file).block};
    } catch (const RasterTooLarge&) {
        return {ErrorCode::ImageTooLarge};
    } catch (const std::bad_alloc&) {
        return {ErrorCode::LowMemory};
    } catch (const std::exception& failure) {
        LogDebug("compressed transfer not decoded: %s", failure.what());
        return {ErrorCode::ImageReadError};
    }
}
