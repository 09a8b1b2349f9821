// What the library does for the request plug-in.
#pragma once

class RestRequest;
class STokenClaims;
struct HttpModuleCallbacks;

// The context of one call of the plug-in, which it hands back to every service.
struct ExternalRequest {
    RestRequest& request;
    const STokenClaims& claims;  // of the request's token
};

const HttpModuleCallbacks& GetHttpModuleCallbacks();
