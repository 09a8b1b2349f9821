#pragma once

#include "dispatch/command_map.h"

// Choosing and setting up a webcam, its video and its stills.
CommandFamily WebcamCommands();
