// The folder that a simulator reads its settings from and writes its traces to: its own, or, for a 32-bit one, the
// folder above (foundation/bitness.h), so that one virtual-scanner.json drives the simulators of both bitnesses.
#pragma once

#include <string>

#include "foundation/bitness.h"
#include "foundation/paths.h"

inline std::string SimulatorHome() {
    const std::string folder = GetThisModuleFolder();
    return kIs32BitProcess ? std::string(GetParentFolder(GetParentFolder(folder))) + '\\' : folder;
}

// Where a home keeps the sources of this bitness.
inline std::string SourcesIn(const std::string& home) {
    return kIs32BitProcess ? JoinPath(home, k32BitTwainFolder) : home;
}
