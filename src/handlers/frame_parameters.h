// For commands whose parameters end with the four sides of a frame: left, top, right, bottom.
#pragma once

#include <cstddef>
#include <functional>

#include "dispatch/parameters.h"
#include "foundation/log.h"
#include "twain/twain_types.h"

// Hands the frame that begins at parameter `first` to `use`, unless anything that was read so far is wrong.
inline Answer CallWithFrame(ParameterReader& read, size_t first, const std::function<bool(const SFrame&)>& use) {
    const size_t needed = first + 4;
    if (read.Count() < needed) {
        LogDebug("Invalid parameter. Need %zu parameter, command only contain %zu", needed, read.Count());
        return CreateCountError();
    }
    const SFrame frame{read.Get<float>(first), read.Get<float>(first + 1), read.Get<float>(first + 2),
                       read.Get<float>(first + 3)};
    return read.Failed() ? read.Refusal() : CreateResult(use(frame));
}
