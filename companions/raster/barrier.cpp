/*
 * Rethrows the exception in flight to learn its type, and passes its text and system error to the
 * caller's log and error variable.
 */
#include "raster/barrier.h"

#include <new>

#include "foundation/win32.h"

namespace {

void Tell(const FailureReport& report, const char* text, uint32_t systemError) {
    if (report.log) report.log(report.logContext, MODULE_LOG_ERROR, text);
    if (report.lastError) *report.lastError = systemError;
}

}  // namespace

int32_t ReportCurrentException(const FailureReport& report, int32_t fallbackCode) noexcept {
    try {
        // Without an exception in flight this would end the process. The specific types are caught
        // first, as std::exception would match them too.
        throw;
    } catch (const ModuleError& error) {
        Tell(report, error.what(), error.SystemError());
        return error.Code();
    } catch (const WindowsError& error) {
        Tell(report, error.what(), error.SystemError());
    } catch (const std::bad_alloc&) {
        Tell(report, "out of memory", ERROR_NOT_ENOUGH_MEMORY);
    } catch (const std::exception& error) {
        Tell(report, error.what(), ERROR_SUCCESS);
    } catch (...) {
        Tell(report, "unknown failure", ERROR_SUCCESS);
    }
    return fallbackCode;
}
