// What the service and its workers agree on, besides the packets.
#pragma once

#include <cstdint>

// Part of the name of every pipe, window class and event, so that two releases on one machine never meet.
inline constexpr char kWorkerVersion[] = "19.4";

// A worker that is still busy this long after it was told to exit ends itself.
inline constexpr uint32_t kExitGraceMs = 40'000;

// The first word of the command line of a worker program started only to settle the temporary files and undo logs that
// a dead worker left: "-settle" "its process id" "a folder that it named" ...
inline constexpr char kSettleArgument[] = "-settle";
