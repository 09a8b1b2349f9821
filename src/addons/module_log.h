#pragma once

#include <corvantis/module.h>

#include "foundation/log.h"

// Writes what a module told its ModuleLogCallback to the library's log, under the module's name.
inline void LogModuleMessage(const char* module, int32_t level, const char* text) {
    switch (level) {
    case MODULE_LOG_ERROR: Log(LogLevel::Error, "%s error:%s", module, text); break;
    case MODULE_LOG_WARNING: Log(LogLevel::Debug, "%s warn:%s", module, text); break;
    default: Log(LogLevel::Verbose, "%s info:%s", module, text); break;
    }
}
