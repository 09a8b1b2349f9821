// The command "runCommand": {"command": a name, "parameter": its parameters by name}. It offers what has no command of
// its own, and hands every other name on to the command of that name, whose answer it gives.
#pragma once

#include "dispatch/command_map.h"

Answer RunCommand(CommandCall& call);
