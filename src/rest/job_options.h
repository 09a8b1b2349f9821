// What the request that creates a scan job asks for.
#pragma once

#include <json/value.h>

#include <cstdint>
#include <optional>
#include <string>

#include "imagestore/document_requests.h"
#include "rest/request.h"

struct JobOptions {
    Json::Value device = {};  // null for the one that was used last
    std::optional<std::string> webviewUid = {};
    bool autoRun = true;
    bool requireWebsocket = false;
    bool requestFocus = true;                   // for the scanner's dialog
    uint32_t scannerFailureTimeoutMs = 15'000;  // for which the scanner may be silent; 0 for ever
    uint32_t jobTimeoutMs = 0;                  // for which the job may be pending, or keep its pages; 0 for ever
    std::optional<DocumentAccess> output = {};  // the document that gets every page
    std::string settings = {};                  // Base64 of the source's custom data
    Json::Value caps = {};
    Json::Value acquisition = {};  // the parameter of the command "AcquireImage"
};

// Nothing when a member is of a type that cannot be overlooked. A body that is an array throws Json::Exception.
std::optional<JobOptions> ReadJobOptions(const SRestfulAPIRequest& request, const Json::Value& body);
