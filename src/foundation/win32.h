// <windows.h> as this project wants it: lean, without min/max, and without the macros that would rename our own
// operations. Call the system's functions by their full ...W or ...A names.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#undef CopyFile
#undef CreateDirectory
#undef CreateEvent
#undef CreateFile
#undef DeleteFile
#undef DrawText
#undef GetClassName
#undef GetCurrentTime
#undef GetMessage
#undef GetObject
#undef GetTempPath
#undef GetUserName
#undef LoadImage
#undef MoveFile
#undef PostMessage
#undef RemoveDirectory
#undef ReplaceFile
#undef SendMessage

// Puts the thread's last system error back when the scope ends, so that clean-up cannot hide the cause of a failure.
class LastErrorKeeper {
public:
    LastErrorKeeper() = default;
    LastErrorKeeper(const LastErrorKeeper&) = delete;
    LastErrorKeeper& operator=(const LastErrorKeeper&) = delete;
    ~LastErrorKeeper() { ::SetLastError(m_error); }

    DWORD Error() const { return m_error; }

private:
    DWORD m_error = ::GetLastError();
};
