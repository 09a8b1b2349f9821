// Capability containers from the source's side. This shares no code with the library's, so that a mistake in one
// shows up against the other.
#pragma once

#include <corvantis/twain.h>

#include <array>
#include <optional>
#include <string>
#include <variant>
#include <vector>

using Frame = std::array<double, 4>;  // left, top, right, bottom
using Item = std::variant<double, Frame, std::string>;

TW_FRAME ToTwain(const Frame& frame);
Frame FromTwain(const TW_FRAME& frame);

struct SContainer {
    TW_UINT16 conType;
    TW_UINT16 itemType;
    std::vector<Item> items;  // of a range: minimum, maximum, step, default and current value
    TW_UINT32 currentIndex = 0;
    TW_UINT32 defaultIndex = 0;

    // Empty when the block does not hold what its header announces.
    static std::optional<SContainer> Read(const TW_CAPABILITY& capability);
    // In a block of exactly the size that it needs.
    void Write(TW_CAPABILITY& capability) const;
};
