// The command "AcquireImage": selects a device, runs the options of its one parameter as commands, and scans.
#pragma once

#include "dispatch/command_map.h"

// Answers whether the scan was started. Once a device has been selected, OnPostAllTransfers is raised either way.
Answer AcquireImage(CommandCall& call);
