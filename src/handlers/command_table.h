// Every command that a page can send, family by family.
#pragma once

#include "dispatch/command_map.h"

// Built on first use, and never destroyed.
const TwainTaskCommandMap& GetCommandTable();
