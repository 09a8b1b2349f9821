// The Debug lines that every command and event makes on its way. To ask the settings for the level at each would cost
// more than most commands do, so it is asked once for each message.
#pragma once

#include "foundation/log.h"

// Also keeps VerboseLoggingFlag in step with the settings.
void RefreshStepLog();

bool AreStepsLogged();
void LogStep(const char* format, ...) PRINTF_FORMAT(1);
