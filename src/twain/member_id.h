// The numbers by which processes and modules name the properties and methods of the scanning client: a request to
// the worker or the broker carries one, and the webcam module has an entry for each.
#pragma once

#include <cstdint>

#include "foundation/win32.h"  // without it, LoadImage and DeleteFile may be macros

enum class MemberId : uint32_t {
#define X(number, name) name = number,
#include "twain/member_list.inc"
#undef X
};

// The member's name, such as "EnableSourceUI"; "" for a number that names none. Safe for any number that a peer sends.
const char* MemberName(MemberId id);
