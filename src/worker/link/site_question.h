// The payload of Authenticate. The answer is a header whose value is the SiteDecision.
#pragma once

#include <cstdint>
#include <string>

#include "service/site_access.h"

struct SSiteQuestion {
    std::string siteText;
    SiteAccessKind kind{};
    uint32_t language = 0;

    static bool Fields(auto& io, auto& self) { return io(self.siteText, self.kind, self.language); }
};
