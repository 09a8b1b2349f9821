// Finding, raising and picturing the top-level windows that a driver has put on the user's desktop.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "foundation/global_block.h"
#include "foundation/win32.h"

// The visible, enabled windows of the process or of that owner, the topmost first. When there are none, those of the
// process's descendants: many drivers show their dialog from a program of their own.
std::vector<HWND> CollectScannerWindows(uint32_t processId, HWND owner);

// Asks each visible, enabled window of this process to close, as its user would.
void CloseOwnWindows();

// Above the other ordinary windows.
void RaiseWindow(HWND window);
// Also where the system would only flash the window's button.
void ForceForegroundWindow(HWND window);

// A PNG file of the windows as they lie on the screen, on white, with the first on top. Empty on failure. Their
// threads must be pumping messages.
GlobalBlock CaptureWindows(std::span<const HWND> windows);
