#include "rest/service_images.h"

#include "dispatch/http_router.h"
#include "foundation/constants.h"
#include "foundation/log.h"
#include "rest/request.h"
#include "service/request_checks.h"

namespace {

std::string BuildModuleUrlPrefix(std::string_view origin) {
    return std::string(origin) + '/' + kOwnModuleAlias + '/' + GetVersionedModuleName() + '/';
}

std::optional<ServiceImageUrl> ParseModuleUrl(std::string url) {
    std::optional<SKvtUrl> parsed = ParseKvtUrl(url);
    if (!parsed) return std::nullopt;
    // Read as the image route reads it, or a repeated "id" would have one client checked and another fetched.
    std::string clientId = ClientIdOfImageUrl(url);
    return ServiceImageUrl{std::move(parsed->scheme), std::move(parsed->host), std::move(url), std::move(clientId)};
}

// The image route's URL for that of a job's page.
std::optional<std::string> TranslatePageUrl(std::string_view url) {
    constexpr std::string_view kSchemeEnd = "://";
    const size_t schemeEnd = url.find(kSchemeEnd);
    if (schemeEnd == url.npos) return std::nullopt;
    const size_t pathStart = url.find('/', schemeEnd + kSchemeEnd.size());
    const size_t pathEnd = url.find('?', pathStart);
    if (pathEnd == url.npos) return std::nullopt;

    const RouteMatch match = MatchRoute(HttpMethod::Get, url.substr(pathStart, pathEnd - pathStart));
    Json::Value query;
    if (match.routeId == RouteId::None || !ParseQueryParameters(url.substr(pathEnd + 1), query)) return std::nullopt;
    const std::optional<std::string> page = FirstText(query, "page");
    if (!page) return std::nullopt;
    return BuildImageUrl(url.substr(0, pathStart), match.uid, *page);
}

}  // namespace

std::string BuildImageUrl(std::string_view origin, std::string_view clientId, std::string_view index) {
    return BuildModuleUrlPrefix(origin).append("img?id=").append(clientId).append("&index=").append(index);
}

std::optional<ServiceImageUrl> ResolveServiceImageUrl(const std::string& url) {
    if (auto image = ParseModuleUrl(url)) return image;
    const std::optional<std::string> translated = TranslatePageUrl(url);
    if (!translated) return std::nullopt;
    LogDebug("Get page content from real url %s", translated->c_str());
    return ParseModuleUrl(*translated);
}

FetchedImage FetchServiceImage(const HostConnection& caller, const ServiceImageUrl& image) {
    constexpr int32_t kNoErrorGiven = -1;
    const HostFunctions& host = caller.functions;
    std::string origin = caller.origin;
    HostImageRecord record{.data = origin.data(), .size = static_cast<uint32_t>(origin.size()), .error = kNoErrorGiven};
    uint32_t form = HostImageOriginal;
    const bool fetched =
        host.fetch && host.fetch(image.scheme.c_str(), image.module.c_str(), image.url.c_str(), &record, &form) > 0;
    if (GlobalBlock data = GlobalBlock::Adopt(fetched ? record.data : nullptr)) return {.data = std::move(data)};

    LogDebug("failed to get image");
    const bool saysWhy = record.error != kNoErrorGiven && record.error != ToInt(ErrorCode::Success);
    return {.error = saysWhy ? static_cast<ErrorCode>(record.error) : ErrorCode::GeneralFailure};
}
