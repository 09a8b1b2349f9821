// The command "StartScan": a whole scan in one request, from a session that it closes and opens anew.
#pragma once

#include "dispatch/command_map.h"

Answer StartScan(CommandCall& call);
