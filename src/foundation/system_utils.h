// Small questions to the system and requests of it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "foundation/win32.h"

// The interfaces' addresses in dotted decimal, without 127.0.0.1; empty when the socket layer fails.
std::vector<std::string> GetLocalIPv4Addresses();

// Centres the window over its parent, or the desktop, and brings it to the top.
void CenterWindow(HWND window);

bool IsWow64();

// Makes the folder of `filePath` (up to its last '\') the one in which the whole process looks for dependent libraries.
// An empty path restores the default order; a bare name changes nothing.
void SetDllSearchFolder(std::string_view filePath);
