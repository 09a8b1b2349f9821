#pragma once

// Part of the name of every pipe, window class and event, so that two releases on one machine never meet.
inline constexpr char kWorkerVersion[] = "19.4";
