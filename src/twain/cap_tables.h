// What is known about capabilities by their number. Constant, so any thread may ask.
#pragma once

#include <corvantis/twain.h>

#include <optional>
#include <string_view>

// The TWTY_... type of a capability's items.
std::optional<TW_UINT16> FindCapItemType(TW_UINT16 cap);

// Capabilities depend on each other (a resolution on the units, a bit depth on the pixel type), so a batch is set in
// ascending rank. Ranks run from 1001 to kLastCapRank.
std::optional<int> FindCapRank(TW_UINT16 cap);
inline constexpr int kLastCapRank = 1144;

// The capability behind a named scan property such as "PixelType". Case counts.
std::optional<TW_UINT16> FindCapOfProperty(std::string_view name);
