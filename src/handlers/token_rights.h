// The rights that an access token may withhold. They hold on every way to what they guard: a REST route, a page's
// command, or a command that another one runs.
#pragma once

#include "dispatch/twain_task.h"

using TokenRight = bool (STokenClaims::*)() const;

// Always, where the policy requires no token.
inline bool GrantsRight(const STokenClaims& claims, TokenRight right) {
    return (claims.*right)() || !JudgeAccessToken(claims).required;
}
