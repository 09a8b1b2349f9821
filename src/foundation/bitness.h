// What sets the 32-bit scan worker, which serves the drivers of 32-bit TWAIN, apart from the 64-bit programs.
#pragma once

inline constexpr bool kIs32BitProcess = sizeof(void*) == 4;

// The sub-folder of a home where the simulated manager and source of the 32-bit worker live, beside the 64-bit ones:
// a 32-bit process can load neither of those.
inline constexpr char k32BitTwainFolder[] = "twain_32";
