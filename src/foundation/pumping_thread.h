#pragma once

#include <functional>

// Runs `work` on a thread of its own, and pumps the caller's window messages until it is done. What it throws is thrown
// here. False, and nothing was run, when the system has no thread to give.
[[nodiscard]] bool RunPumpingMessages(const std::function<void()>& work);
