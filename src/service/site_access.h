// What a site may ask the user for, and what the user may answer. The numbers cross the pipe and are stored.
#pragma once

#include <cstdint>

enum class SiteAccessKind : uint32_t { Scanner = 1, LocalFile = 2, Camera = 3 };

enum class SiteDecision : uint32_t { None = 0, AllowOnce = 1, AlwaysAllow = 2, BlockOnce = 3, AlwaysBlock = 4 };

constexpr bool IsAllowed(SiteDecision decision) {
    return decision == SiteDecision::AllowOnce || decision == SiteDecision::AlwaysAllow;
}
