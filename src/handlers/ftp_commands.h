// The commands that move images to and from an FTP server, and their settings.
#pragma once

#include "dispatch/command_map.h"

CommandFamily FtpCommands();
