// The paths of the REST API, and which route each of their methods is. The legacy paths under "/KVTAPI/" lead to the
// routes of their counterparts under "/api/", whose handlers tell the two apart by the API version.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>

// The numbers are the host's.
enum class HttpMethod : uint32_t { Get, Post, Put, Delete, Patch };
inline constexpr std::array<std::string_view, 5> HttpMethodNames = {"GET", "POST", "PUT", "DELETE", "PATCH"};

// Empty for a number that is no method.
std::string_view GetHttpMethodName(HttpMethod method);

enum class ApiVersion : uint32_t {
    Legacy = 20230905,
    Current = 20250428,
    Library = 20260331,  // what the version route reports; no client may ask for it
};

// The numbers show in the log.
enum class RouteId : uint32_t {
    None = 0,  // left to the request plug-in
    GetScanners = 1,
    CreateScanJob = 2,
    NextPage = 4,
    NextPageInfo = 5,
    GetJobContent = 6,
    DeleteJob = 7,
    GetJobStatus = 8,
    ChangeJobStatus = 9,
    GetJobCapabilities = 10,
    GetJobSettings = 11,
    CreateDocument = 13,
    GetDocument = 14,
    DeleteDocument = 15,
    GetDocumentContent = 16,
    DeleteDocumentPage = 17,
    AddDocumentPages = 18,
    CreateMergeJob = 19,
    DeleteMergeJob = 20,
    GetMergeJobContent = 21,
    AddMergeJobSource = 22,
    CreateCapture = 23,
    SetCaptureResult = 24,
    ServerLogin = 25,
    GetServerVersion = 26,
    ChangeServer = 27,
    GetServer = 28,
    CreateToken = 29,
    ListTokens = 30,
    GetToken = 31,
    DeleteToken = 32,
    CreateWebview = 33,
    RunWebviewScript = 34,
    SetScriptResult = 35,
    SetWebviewResult = 36,
    DeleteWebview = 37,
    PostWebviewSource = 38,
    GetWebviewSource = 39,
    RunJobCommand = 40,
    RunProcess = 41,
    UpdateDocumentMetadata = 42,
};

struct RestPath {
    // A segment in braces stands for letters, digits and hyphens; "{name}" takes underscores too. "{session}" is the
    // uid of the scan job, capture or webview whose task serves the request.
    std::string_view pattern;
    std::map<HttpMethod, RouteId> routes;

    ApiVersion GetApiVersion() const;
    // "GET, DELETE"
    std::string JoinAllowedMethods() const;
};

std::span<const RestPath> RestRouteTable();

struct RouteMatch {
    const RestPath* path = nullptr;   // null when no pattern matches
    RouteId routeId = RouteId::None;  // also None when the path lacks the method
    std::string uid = {};             // what stands for "{session}"
};

// `path` has no query.
RouteMatch MatchRoute(HttpMethod method, std::string_view path);
