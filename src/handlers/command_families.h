// The families of commands, each in the file that is named after it. docs/commands.md describes every command.
#pragma once

#include "dispatch/command_map.h"

// Devices
CommandFamily SourceCommands();
CommandFamily ScanPropertyCommands();
CommandFamily CapabilityCommands();
CommandFamily WebcamCommands();

// Images
CommandFamily BufferCommands();
CommandFamily EditingCommands();
CommandFamily PageAnalysisCommands();
CommandFamily OcrCommands();

// In and out
CommandFamily LoadCommands();
CommandFamily SaveCommands();
CommandFamily OutputCommands();
CommandFamily PdfCommands();
CommandFamily TiffCommands();
CommandFamily FtpCommands();
CommandFamily FileCommands();
CommandFamily StorageCommands();

// The client and the service themselves
CommandFamily StatusCommands();
