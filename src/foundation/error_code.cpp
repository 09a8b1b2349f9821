/*
 * Turns the calling thread's last Windows error into an ErrorCode.
 */
#include "foundation/error_code.h"

#include "foundation/win32.h"

ErrorCode LastSystemErrorCode() {
    // Read before anything else, as another system call could overwrite it.
    const DWORD error = ::GetLastError();
    return error == ERROR_SUCCESS ? ErrorCode::GeneralFailure : MakeSystemErrorCode(error);
}
