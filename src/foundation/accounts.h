// Windows accounts and their rights. The service may run as the system account while its workers run as a user.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/handles.h"

// The SID of the process's user, as "S-1-5-..."; empty on failure.
std::string GetProcessUserSidString(uint32_t processId);

// Full access for the system account and for the process's user, and none for anybody else. Null on failure.
UniqueLocal<PSECURITY_DESCRIPTOR> AllowSystemAndUserOf(uint32_t processId);

// Replaces the access list of a file or folder by full access for everyone, which a folder's content inherits.
bool GrantEveryoneFullAccess(const std::string& path);
