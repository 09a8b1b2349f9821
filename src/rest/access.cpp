#include "rest/access.h"

#include "dispatch/twain_task.h"
#include "service/token_policy.h"
#include "service/token_store.h"

std::optional<STokenClaims> ResolveRequestClaims(const SRestfulAPIRequest& request) {
    if (!request.headers.isMember(kAuthorizationHeader) || !IsTokenPolicyRequired(GetTokenPolicy().tokenPolicy)) {
        return std::nullopt;
    }
    return ResolveAccessToken(request.Header(kAuthorizationHeader));
}

std::optional<RestReply> CheckRestAccess(const STokenClaims& claims, TokenRight right) {
    const TokenVerdict verdict = JudgeAccessToken(claims);
    if (verdict.refusal == ErrorCode::ServiceLocked) return ErrorReply(HttpStatus::Locked, verdict.refusal);
    if (verdict.refusal != ErrorCode::Success) return ErrorReply(HttpStatus::Unauthorized, verdict.refusal);
    if (right && !GrantsRight(claims, right)) return DisallowedReply();
    return std::nullopt;
}

RestReply DisallowedReply() {
    return ErrorReply(HttpStatus::Unauthorized, ErrorCode::ServiceDisallowed);
}
