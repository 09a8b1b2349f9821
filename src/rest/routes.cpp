#include "rest/routes.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "foundation/constants.h"
#include "foundation/error_code.h"
#include "foundation/immortal.h"
#include "foundation/string_utils.h"

namespace {

std::vector<RestPath> MakeRouteTable() {
    using enum HttpMethod;
    using enum RouteId;
    return {
        {"/api/auth/tokens/{id}", {{Get, GetToken}, {Delete, DeleteToken}}},
        {"/api/auth/tokens", {{Get, ListTokens}, {Post, CreateToken}}},
        {"/api/server/login", {{Post, ServerLogin}}},
        {"/api/server/version", {{Get, GetServerVersion}}},
        {"/api/server", {{Get, GetServer}, {Patch, ChangeServer}}},

        {"/api/app/webviews", {{Post, CreateWebview}}},
        {"/api/app/webviews/{session}", {{Post, SetWebviewResult}, {Delete, DeleteWebview}}},
        {"/api/app/webviews/{session}/sources", {{Post, PostWebviewSource}}},
        {"/api/app/webviews/{session}/sources/{id}", {{Get, GetWebviewSource}}},
        {"/api/app/webviews/{session}/scripts", {{Post, RunWebviewScript}}},
        {"/api/app/webviews/{session}/scripts/{id}", {{Post, SetScriptResult}}},
        {"/api/device/capture", {{Post, CreateCapture}}},
        {"/api/device/capture/{session}", {{Patch, SetCaptureResult}}},

        {"/api/storage/pdf/merge-jobs", {{Post, CreateMergeJob}}},
        {"/api/storage/pdf/merge-jobs/{id}", {{Delete, DeleteMergeJob}}},
        {"/api/storage/pdf/merge-jobs/{id}/content", {{Get, GetMergeJobContent}}},
        {"/api/storage/pdf/merge-jobs/{id}/sources", {{Post, AddMergeJobSource}}},
        {"/api/storage/documents", {{Post, CreateDocument}}},
        {"/api/storage/documents/{id}",
         {{Get, GetDocument}, {Delete, DeleteDocument}, {Patch, UpdateDocumentMetadata}}},
        {"/api/storage/documents/{id}/content", {{Get, GetDocumentContent}}},
        {"/api/storage/documents/{id}/pages/{page}", {{Delete, DeleteDocumentPage}}},
        {"/api/storage/documents/{id}/pages", {{Post, AddDocumentPages}}},
        {"/api/process/{name}", {{Post, RunProcess}}},

        {"/api/device/scanners", {{Get, GetScanners}}},
        {"/api/device/scanners/jobs", {{Post, CreateScanJob}}},
        {"/api/device/scanners/jobs/{session}",
         {{Get, GetJobStatus}, {Post, GetJobStatus}, {Delete, DeleteJob}, {Patch, ChangeJobStatus}}},
        {"/api/device/scanners/jobs/{session}/process", {{Post, RunJobCommand}}},
        {"/api/device/scanners/jobs/{session}/scanner/capabilities",
         {{Get, GetJobCapabilities}, {Post, GetJobCapabilities}}},
        {"/api/device/scanners/jobs/{session}/scanner/settings", {{Get, GetJobSettings}, {Post, GetJobSettings}}},
        {"/api/device/scanners/jobs/{session}/next-page", {{Get, NextPage}, {Post, NextPage}}},
        {"/api/device/scanners/jobs/{session}/next-page-info", {{Get, NextPageInfo}, {Post, NextPageInfo}}},
        {"/api/device/scanners/jobs/{session}/content", {{Get, GetJobContent}, {Post, GetJobContent}}},

        {"/KVTAPI/Scanners", {{Get, GetScanners}}},
        {"/KVTAPI/ScanJobs", {{Post, CreateScanJob}}},
        {"/KVTAPI/ScanJobs/{session}", {{Delete, DeleteJob}}},
        {"/KVTAPI/ScanJobs/{session}/NextDocument", {{Get, NextPage}}},
        {"/KVTAPI/ScanJobs/{session}/DocumentInfo", {{Get, NextPageInfo}}},
        {"/KVTAPI/ScanJobs/{session}/content", {{Get, GetJobContent}}},
    };
}

// Removes the beginning of the text up to the next slash, and gives it.
std::string_view TakeSegment(std::string_view& text) {
    const std::string_view segment = text.substr(0, text.find('/'));
    text.remove_prefix(segment.size());
    return segment;
}

bool FitsPlaceholder(std::string_view segment, std::string_view placeholder) {
    const auto fits = [&](char c) {
        return IsAsciiLetter(c) || IsAsciiDigit(c) || c == '-' || (c == '_' && placeholder == "{name}");
    };
    return !segment.empty() && std::ranges::all_of(segment, fits);
}

// The session's uid, which is empty for a pattern that names none. Nothing when the path is another.
std::optional<std::string_view> MatchPattern(std::string_view pattern, std::string_view path) {
    std::string_view uid;
    while (pattern.starts_with('/') && path.starts_with('/')) {
        pattern.remove_prefix(1);
        path.remove_prefix(1);
        const std::string_view expected = TakeSegment(pattern);
        const std::string_view segment = TakeSegment(path);
        if (expected.starts_with('{') ? !FitsPlaceholder(segment, expected) : segment != expected) return std::nullopt;
        if (expected == "{session}") uid = segment;
    }
    return pattern.empty() && path.empty() ? std::optional(uid) : std::nullopt;
}

}  // namespace

std::string_view GetHttpMethodName(HttpMethod method) {
    return ToInt(method) < HttpMethodNames.size() ? HttpMethodNames[ToInt(method)] : "";
}

ApiVersion RestPath::GetApiVersion() const {
    return pattern.starts_with(kLegacyApiPrefix) ? ApiVersion::Legacy : ApiVersion::Current;
}

std::string RestPath::JoinAllowedMethods() const {
    std::vector<std::string> names;
    for (const auto& [method, route] : routes) {
        names.emplace_back(GetHttpMethodName(method));
    }
    return JoinStrings(names, ", ");
}

std::span<const RestPath> RestRouteTable() {
    static Immortal<std::vector<RestPath>> table(MakeRouteTable());
    return *table;
}

RouteMatch MatchRoute(HttpMethod method, std::string_view path) {
    for (const RestPath& row : RestRouteTable()) {
        const auto uid = MatchPattern(row.pattern, path);
        if (!uid) continue;
        const auto route = row.routes.find(method);
        if (route == row.routes.end()) return {.path = &row};
        return {.path = &row, .routeId = route->second, .uid = std::string(*uid)};
    }
    return {};
}
