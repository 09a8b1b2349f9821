/*
 * Drives a TWAIN source through its whole life: the constructor loads the manager and opens it and
 * then the source, Scan enables the source, transfers pages and disables it, and the destructor
 * closes both in reverse. Calls go through Call, which turns bad results into exceptions, except
 * in the destructor, which ignores results so that it cannot throw from them.
 */
#include "bare_scanner.h"

#include <stdexcept>

#include "foundation/paths.h"
#include "foundation/string_utils.h"

CBareScanner::CBareScanner()
    : m_manager(::LoadLibraryW(ToWidePath(GetThisModuleFolder() + "TWAINDSMx64.DLL").c_str())),
      m_entry(GetModuleEntry<DSMENTRYPROC>(m_manager.get(), "DSM_Entry")) {
    if (!m_entry) throw std::runtime_error("there is no TWAIN manager");
    Call(nullptr, DG_CONTROL, DAT_PARENT, MSG_OPENDSM, &m_parent);
    Call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &m_source);
}

CBareScanner::~CBareScanner() {
    m_entry(&m_app, nullptr, DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &m_source);
    m_entry(&m_app, nullptr, DG_CONTROL, DAT_PARENT, MSG_CLOSEDSM, &m_parent);
}

// The virtual scanner is ready as soon as it is enabled, so there is no message loop.
void CBareScanner::Scan(int pages, const std::function<void(GlobalBlock)>& take) {
    TW_USERINTERFACE ui = {};
    TW_PENDINGXFERS pending = {};
    Call(&m_source, DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui);
    for (int page = 0; page < pages; ++page) {
        TW_HANDLE dib = nullptr;
        Call(&m_source, DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &dib);
        // The block takes over the handle that the source allocated, so `take` decides how long
        // the page lives.
        take(GlobalBlock::Adopt(dib));
        // Each transfer must be ended before the next can start. This also updates the count of
        // pages still waiting.
        Call(&m_source, DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending);
    }
    // Pages left in the feeder must be discarded before the source can be disabled.
    if (pending.Count != 0) Call(&m_source, DG_CONTROL, DAT_PENDINGXFERS, MSG_RESET, &pending);
    Call(&m_source, DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui);
}

void CBareScanner::Call(TW_IDENTITY* source, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, void* data) {
    const TW_UINT16 result = m_entry(&m_app, source, dg, dat, msg, data);
    // A finished image transfer reports TWRC_XFERDONE rather than TWRC_SUCCESS.
    if (result == TWRC_SUCCESS || result == TWRC_XFERDONE) return;
    throw std::runtime_error(FormatString("the TWAIN call 0x%04X 0x%04X returned %u", dat, msg, result));
}
