// The families of commands that work on images, files and documents. docs/commands.md has a section for each.
#pragma once

#include "dispatch/command_map.h"

CommandFamily BufferCommands();
CommandFamily EditingCommands();
CommandFamily LoadCommands();
CommandFamily SaveCommands();
CommandFamily OutputCommands();
CommandFamily PdfCommands();
CommandFamily TiffCommands();
CommandFamily FileCommands();
CommandFamily StorageCommands();
