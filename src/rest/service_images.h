// The images that this service itself serves, by their URLs. Nothing here touches the network: whatever host a URL
// names, it is this library that is asked.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "dispatch/host_connection.h"
#include "foundation/error_code.h"
#include "foundation/global_block.h"

struct ServiceImageUrl {
    std::string scheme;
    std::string module;
    std::string url;       // "kvt://module/route"
    std::string clientId;  // of the image's owner
};

// Where the image route serves an image of a client. `origin` has no slash at its end.
std::string BuildImageUrl(std::string_view origin, std::string_view clientId, std::string_view index);

// Takes a URL below the module's prefix, or one of a job's routes with the query "page".
std::optional<ServiceImageUrl> ResolveServiceImageUrl(const std::string& url);

struct FetchedImage {
    GlobalBlock data = {};  // a packed DIB or a file; false with an error
    ErrorCode error = ErrorCode::Success;
};

// Through the host. Whether the owner serves the caller's origin has to be asked first.
FetchedImage FetchServiceImage(const HostConnection& caller, const ServiceImageUrl& image);
