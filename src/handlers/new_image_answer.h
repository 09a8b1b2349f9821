// How a command that adds images reports them.
//
// While a synchronous command runs, the task holds back the events about new images, and the answer lists them in
// their place. The events of any other command have gone to the page as they came, and its answer lists nothing.
#pragma once

#include <cstdint>
#include <functional>

#include "dispatch/command_map.h"

struct NewImageOptions {
    int32_t fileEventMask = -1;  // of FileEvent; it stays set on the client
    bool detailed = false;
};

// Runs the load and answers with the client's error. The value is -1 only when the load failed without adding anything.
Answer BuildImageInfos(CommandCall& call, const NewImageOptions& options, const std::function<bool()>& load);
