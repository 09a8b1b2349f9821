// The command "StartScan": a whole scan in one request, from a session that it closes and opens anew. Once its device
// and its settings are in place, the scan ends with one OnPostAllTransfers, however it goes; a request that is refused
// before that raises none.
#pragma once

#include "dispatch/command_map.h"

Answer StartScan(CommandCall& call);
