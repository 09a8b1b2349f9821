// Makers of identifiers, for any thread.
#pragma once

#include <string>

// A random UUID as lower-case 8-4-4-4-12 text; empty when the system refuses.
std::string NewUuidString();

// The next image uid: the milliseconds since 1970 and a process-wide counter from 1, both in lower-case hexadecimal.
std::string GenerateUid();
