// Both ends of an operation's journey: the service writes the request and reads the result, the worker the reverse.
#include "foundation/log.h"
#include "imageio/image_operator.h"
#include "imageio/kept_pdf.h"

namespace {

// The other end reads a text up to its first NUL, and so would act on another file than the one that was checked.
bool HasCutPath(const SOperationParam& record) {
    return std::ranges::any_of(std::array{&record.szPath, &record.szSource, &record.szDestination, &record.szFolder},
                               [](const std::string* path) { return path->find('\0') != std::string::npos; });
}

bool IsLoad(MemberId operation) {
    return operation == MemberId::LoadImage || operation == MemberId::LoadFile ||
           operation == MemberId::LoadImageFromBytesInProcess;
}

}  // namespace

// ---- The service's end ----

std::optional<WorkerAnswer> CImageOperator::TryOperationInNewProcess(SOperationParam record, FileDialog dialog) {
    ClearError();
    SetErrorString({});
    if (HasCutPath(record)) return WorkerAnswer{Fail(ErrorCode::InvalidValue)};
    if (!HasWorker()) return std::nullopt;

    const SOperatorState state = SaveMember(dialog);
    record.fResolution = state.settings.pdfRead.Resolution();
    record.dwConvertMode = state.settings.pdfRead.ConvertMode();
    record.szPdfPassword = state.settings.pdfRead.Password();

    // Running it here instead would lend the page the service's rights.
    GlobalBlock request = PackRecord(state, record);
    if (!request) return WorkerAnswer{Fail(ErrorCode::LowMemory)};

    if (IsLoad(record.dwOperation)) {
        // Should no reply come, the pages that did must not be taken for those of the load before.
        const std::lock_guard lock(m_settingsLock);
        m_loadSourceInfo.clear();
    }
    const GlobalBlock reply = DoOperationInNewProcessEx(record.dwOperation, std::move(request));
    if (!reply.empty()) return LoadOperationResult(record.dwOperation, reply);
    if (GetErrorCode() == ErrorCode::Success) Fail(ErrorCode::GeneralFailure);
    return WorkerAnswer();
}

SOperatorState CImageOperator::SaveMember(FileDialog dialog) const {
    SOperatorState state{
        .ownerWindow = HandleToULong(GetTWAINWindowHandle()),
        .logLevel = VerboseLoggingFlag(),
        .fileEventMask = GetFileEventMask() | (m_bSendRemoteStatus ? TransferOption::kRemoteStatus : 0),
        .sortBySelectionOrder = GetIfSortBySelectionOrder(),
        .autoCreateFolder = m_bAutoCreateFolder,
        .settings = GetSettings(),
    };
    state.settings.showFileDialog = ShowsDialog(dialog);
    LogDebug("SaveMember m_iLoadEventFire:%d", state.fileEventMask);
    return state;
}

WorkerAnswer CImageOperator::LoadOperationResult(MemberId operation, ByteView reply) {
    const auto result = UnpackOperationResult(reply);
    if (!result) return {Fail(ErrorCode::GeneralFailure)};

    // Only a load changes these. Any other reply would merely undo what another thread has set in the meantime.
    if (IsLoad(operation)) {
        std::string sources = WithoutForeignSources(result->loadSourceInfo);
        const std::lock_guard lock(m_settingsLock);
        m_loadSourceInfo = std::move(sources);
        if (result->hasPdfInfo) m_settings.pdfInfo = result->pdfInfo;
    }

    GlobalBlock output = GlobalBlock::CopyOf(result->output);
    if (!output) return {Fail(ErrorCode::LowMemory)};
    SetErrorString(result->errorDetail);
    SetErrorCode(result->code, result->subCode);
    return {result->code == ErrorCode::Success, std::move(output)};
}

std::optional<StatusAnswer> CImageOperator::StatusOf(const WorkerAnswer& answer) {
    auto status = UnpackStatusAnswer(answer.output);
    if (!status && answer.succeeded) Fail(ErrorCode::GeneralFailure);
    return status;
}

std::optional<uint32_t> CImageOperator::NumberOf(const WorkerAnswer& answer) {
    if (!answer.succeeded) return std::nullopt;
    if (answer.output.size() == sizeof(uint32_t)) return ValueAt<uint32_t>(answer.output);
    Fail(ErrorCode::GeneralFailure);
    return std::nullopt;
}

// ---- The worker's end ----

std::optional<SOperationParam> CImageOperator::LoadOperationParam(ByteView request) {
    CMemBuffer buffer(request);
    SOperatorState state;
    SOperationParam record;
    if (!ReadFields(buffer, state, record)) {
        Fail(ErrorCode::GeneralFailure);
        return std::nullopt;
    }
    if (!record.szReadOptions.empty()) state.settings.pdfRead.SetJson(record.szReadOptions);
    LoadMember(std::move(state));
    return record;
}

void CImageOperator::LoadMember(SOperatorState state) {
    LogDebug("LoadMember m_iLoadEventFire:%d", state.fileEventMask);
    m_dialogOwner = static_cast<HWND>(LongToHandle(static_cast<LONG>(state.ownerWindow)));
    SetVerboseLoggingFlag(state.logLevel != 0);
    SetFileEventMask(state.fileEventMask);
    SetTransferOptions(GetTransferOptions() | (state.fileEventMask & TransferOption::kRemoteStatus));
    SetIfSortBySelectionOrder(state.sortBySelectionOrder);
    m_bAutoCreateFolder = state.autoCreateFolder;
    ChangeSettings([&](SOperatorSettings& settings) { settings = std::move(state.settings); });
}

GlobalBlock CImageOperator::SaveOperationResult(const SOperationParam& record, uint32_t sequence,
                                                ByteView output) const {
    return PackOperationResult({
        .echo = record.dwEcho,
        .code = GetErrorCode(),
        .subCode = GetSubErrorCode(),
        .pdfInfo = GetSettings().pdfInfo,
        .result1 = record.qwResult1,
        .result2 = record.qwResult2,
        .output = output,
        .sequence = sequence,
        .outputName = record.szPath,
        .errorDetail = GetErrorDetail(),
        .loadSourceInfo = GetLoadSourceInfo(),
    });
}
