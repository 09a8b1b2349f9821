// Whether a REST request's access token lets it through.
#pragma once

#include <optional>

#include "rest/handlers.h"

// Those of the request's "Authorization". Nothing when it has none, or the policy requires none.
std::optional<STokenClaims> ResolveRequestClaims(const SRestfulAPIRequest& request);

// The refusal, if there is one: 423 while the service is locked, else 401.
std::optional<RestReply> CheckRestAccess(const STokenClaims& claims, TokenRight right = nullptr);

// 401, for a token that lacks a right or a role.
RestReply DisallowedReply();
