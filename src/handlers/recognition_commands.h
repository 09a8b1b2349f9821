// The commands that look at what is on a page.
#pragma once

#include "dispatch/command_map.h"

// Barcodes, blank pages and skew.
CommandFamily PageAnalysisCommands();
// The OCR module, OCR Pro, the predictor, and the results that images carry.
CommandFamily OcrCommands();
