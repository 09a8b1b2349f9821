// The numbers of the window messages that windows of several layers, processes and modules must agree on, each defined
// here once.
#pragma once

#include "foundation/win32.h"

namespace WindowMessage {
// A notice: to a session's TWAIN window from its broker, and to a worker's window from the webcam module, whose C
// interface names it WEBCAM_MESSAGE.
inline constexpr UINT kNotice = 1434;
// Gives a worker's enabled source a message to answer to. The last of the worker window's own messages: a source
// speaks through those above it.
inline constexpr UINT kWake = 1437;
// Of a long operation: wParam of lParam steps (pages, from 1) are done. To a progress window or a wait dialog.
inline constexpr UINT kProgress = 1447;
}  // namespace WindowMessage
