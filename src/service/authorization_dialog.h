// The dialog in which the user allows or blocks a site. It runs in the worker, on the user's desktop.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "foundation/win32.h"
#include "service/site_access.h"

// Opens the modeless, ownerless dialog; the calling thread must pump its messages. `onDecision` runs exactly once,
// on that thread: with the user's choice, or with `None` when the dialog is cancelled, is destroyed, or cannot be
// created (then at once, and the result is null). An unknown language is English.
HWND ShowAuthorizationDialog(HINSTANCE module, std::string_view siteText, SiteAccessKind kind, uint32_t language,
                             std::function<void(SiteDecision)> onDecision);
