// The command "AcquireImage": selects a device, runs the options of its one parameter as commands, and scans.
#pragma once

#include "dispatch/command_map.h"

// Returns when the scan is over. Once a device has been selected, the scan ends with one OnPostAllTransfers, however it
// goes.
Answer AcquireImage(CommandCall& call);
