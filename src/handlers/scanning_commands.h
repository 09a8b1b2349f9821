// The families of commands that choose a scanner, set it up and scan, and those about the client itself.
#pragma once

#include "dispatch/command_map.h"

CommandFamily SourceCommands();        // source_commands.cpp
CommandFamily ScanPropertyCommands();  // scan_property_commands.cpp
CommandFamily CapabilityCommands();    // capability_commands.cpp
CommandFamily StatusCommands();        // status_commands.cpp
