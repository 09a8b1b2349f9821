// How the library names itself to pages, drivers and the log.
#pragma once

inline constexpr char kProductTitle[] = "Corvantis 19.4";
inline constexpr char kFileVersionText[] = "19, 4, 0, 0410";
