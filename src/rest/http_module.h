// The request plug-in, as <corvantis/http_module.h> describes it. One that is missing is looked for at every need.
// Any thread may call.
#pragma once

#include <string>

#include "rest/request.h"

// Whether it claims the URL of a process.
bool HttpModuleSupports(const std::string& url);

// Hands the request to the plug-in on another thread. It is answered here when there is none, or its token is refused.
void StartExternalRequest(RestRequestPtr request);

void CancelAllHttpModuleRequests();
// Returns when no request is with the plug-in any more.
void DestroyHttpModule();
