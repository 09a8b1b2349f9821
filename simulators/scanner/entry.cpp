// The virtual scanner as a manager sees it: a TWAIN 2 data source for one application at a time.
#include <optional>

#include "foundation/paths.h"
#include "foundation/string_utils.h"
#include "foundation/text_encoding.h"
#include "scanner.h"
#include "trace.h"

namespace {

// Set through DAT_ENTRYPOINT, which has to come before MSG_OPENDS: Open refuses without it, as the
// scanner's notices go out through this function.
DSMENTRYPROC g_manager = nullptr;
std::optional<CScanner> g_scanner;
bool g_trace = false;
// The outcome of the latest call, kept because an application asks for the reason of a failure in
// a separate DAT_STATUS call.
TW_UINT16 g_condition = TWCC_SUCCESS;

std::string SourceName() {
    const std::string path = GetThisModulePath();
    const std::string_view file = GetFileName(path);
    // The product name follows the module's file name, so a renamed copy presents itself as
    // another source.
    return std::string(file.substr(0, file.size() - GetFileExtension(file).size()));
}

SReply Describe(TW_IDENTITY& identity) {
    const Fault fault = SScript::Read().fault;
    if (fault == Fault::HangOnList) ::Sleep(INFINITE);
    if (fault == Fault::CrashOnList) ::TerminateProcess(::GetCurrentProcess(), EXCEPTION_ACCESS_VIOLATION);
    // The id is carried over from what the caller passed; the rest of the structure is written
    // anew.
    identity = {.Id = identity.Id,
                .Version = {1, 0, TWLG_ENGLISH_USA, TWCY_USA, "1.0"},
                .ProtocolMajor = 2,
                .ProtocolMinor = 3,
                .SupportedGroups = DG_CONTROL | DG_IMAGE | DF_DS2};
    CopyToFixedText(identity.Manufacturer, "Halvorine Corporation");
    CopyToFixedText(identity.ProductFamily, "Simulators");
    CopyToFixedText(identity.ProductName, Utf8ToAnsiString(SourceName()));
    return kSuccess;
}

// Both identities are taken by value because the notice handler keeps them for as long as the
// scanner is open, beyond the end of this call.
SReply Open(TW_IDENTITY app, TW_IDENTITY self) {
    if (g_scanner) return Failure(TWCC_MAXCONNECTIONS);
    if (!g_manager) return Failure(TWCC_SEQERROR);
    SScript script = SScript::Read();
    g_trace = script.trace;
    // DS_Entry decides on tracing before the scanner exists, so the opening has to be traced here.
    if (g_trace) TraceCall(DAT_IDENTITY, MSG_OPENDS, nullptr);
    if (script.fault == Fault::Offline) return Failure(TWCC_CHECKDEVICEONLINE);
    if (script.fault == Fault::CrashOnOpen) ::TerminateProcess(::GetCurrentProcess(), EXCEPTION_ACCESS_VIOLATION);

    g_scanner.emplace(std::move(script), Utf8ToWString(SourceName()), [app, self](TW_UINT16 notice) mutable {
        g_manager(&self, &app, DG_CONTROL, DAT_NULL, notice, nullptr);
    });
    return kSuccess;
}

SReply Close() {
    if (!g_scanner || !g_scanner->CanClose()) return Failure(TWCC_SEQERROR);
    g_scanner.reset();
    return kSuccess;
}

SReply ReportStatus(TW_STATUS& status) {
    // The condition of a failed call comes first; the scanner's own is asked for only after a
    // success. DS_Entry then stores the condition of this call in turn, so a failure is reported
    // once.
    status = {g_condition == TWCC_SUCCESS && g_scanner ? g_scanner->TakeOwnCondition() : g_condition};
    return kSuccess;
}

SReply Serve(const TW_IDENTITY& app, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, void* data) {
    if (dg == DG_CONTROL && data) {
        if (dat == DAT_STATUS && msg == MSG_GET) return ReportStatus(*static_cast<TW_STATUS*>(data));
        if (dat == DAT_IDENTITY && msg == MSG_GET) return Describe(*static_cast<TW_IDENTITY*>(data));
        if (dat == DAT_IDENTITY && msg == MSG_OPENDS) return Open(app, *static_cast<TW_IDENTITY*>(data));
        if (dat == DAT_IDENTITY && msg == MSG_CLOSEDS) return Close();
        if (dat == DAT_ENTRYPOINT && msg == MSG_SET) {
            g_manager = static_cast<TW_ENTRYPOINT*>(data)->DSM_Entry;
            return kSuccess;
        }
    }
    // What gets this far needs an open scanner, including the requests above when they come
    // without data.
    return g_scanner ? g_scanner->Handle(dg, dat, msg, data) : Failure(TWCC_SEQERROR);
}

}  // namespace

extern "C" __declspec(dllexport) TW_UINT16 TW_CALLINGSTYLE
    DS_Entry(TW_IDENTITY* origin, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data) {
    SReply reply;
    try {
        // Settled before the call, since MSG_CLOSEDS destroys the scanner. DAT_EVENT can come with
        // each message of the application's loop and would swamp the trace.
        const bool trace = g_scanner && g_trace && dat != DAT_EVENT && dat != DAT_STATUS;
        if (trace) TraceCall(dat, msg, data);
        reply = origin ? Serve(*origin, dg, dat, msg, data) : Failure(TWCC_BADVALUE);
        if (trace && reply.returnCode == TWRC_FAILURE) TraceFailure(reply.condition);
    } catch (const std::bad_alloc&) {
        reply = Failure(TWCC_LOWMEMORY);
    } catch (const std::exception&) {
        reply = Failure(TWCC_OPERATIONERROR);
    }
    g_condition = reply.condition;
    return reply.returnCode;
}
