// The default TWAIN source, driven through the manager beside this program with as few calls as the standard allows.
// Failures throw.
#pragma once

#include <corvantis/twain.h>

#include <functional>

#include "foundation/global_block.h"
#include "foundation/handles.h"

class CBareScanner {
public:
    CBareScanner();
    ~CBareScanner();
    CBareScanner(const CBareScanner&) = delete;
    CBareScanner& operator=(const CBareScanner&) = delete;

    // Transfers the first pages of the feeder natively.
    void Scan(int pages, const std::function<void(GlobalBlock dib)>& take);

private:
    void Call(TW_IDENTITY* source, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, void* data);

    UniqueModule m_manager;
    DSMENTRYPROC m_entry;
    HWND m_parent = nullptr;
    TW_IDENTITY m_app = {.ProtocolMajor = 2, .SupportedGroups = DG_CONTROL | DG_IMAGE | DF_APP2};
    TW_IDENTITY m_source = {};
};
