// Texts that the command path, the REST front and the access tokens share. They and their order are part of the
// protocol.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

// The descriptions that answers carry with the error codes of the same names.
namespace ErrorMessageConstants {
inline constexpr char kInvalidParameterType[] = "Invalid parameter type.";
inline constexpr char kInvalidParameterCount[] = "Invalid parameter count.";
inline constexpr char kInvalidJsonCommand[] = "Json struct exception. Invalid parameter for parsing json command.";
inline constexpr char kUnsupportedBrowser[] =
    "Unsupported browser client. Please try Corvantis plugin edition for chrome in Chrome!";
inline constexpr char kCommandParseFailed[] = "Command parse failed.";
inline constexpr char kScriptOutdated[] =
    "The JavaScript code on this website is outdated and no longer works with the scanning service (Corvantis Service) "
    "installed on your computer.";
inline constexpr char kInvalidIndices[] = "Invalid indices.";
inline constexpr char kApiRemoved[] = "This API has been removed.";
inline constexpr char kFileTypeNotSupported[] = "File type not supported.";
inline constexpr char kSystemFolderForbidden[] = "Downloading to a system directory is forbidden.";
// The same code's words for a read and for a removal.
inline constexpr char kReadingHomeForbidden[] = "Reading the service's own files is forbidden.";
inline constexpr char kDeletingSystemFolderForbidden[] = "Deleting a system directory or what it holds is forbidden.";
inline constexpr char kOcrFilesMissing[] = "Missing dependent files for OCR Kit.";
}  // namespace ErrorMessageConstants

// The state of a REST job, and the index of its name.
enum class TaskStatus : int32_t { Unknown, Pending, Running, Completed, Faulted, Canceled };
inline constexpr std::array<std::string_view, 6> TaskStatusNames = {"unknown",   "pending", "running",
                                                                    "completed", "faulted", "canceled"};

inline constexpr char kLegacyApiPrefix[] = "/KVTAPI/";
inline constexpr char kApiPrefix[] = "/api/";
inline constexpr std::array<std::string_view, 2> ApiPathPrefixes = {kLegacyApiPrefix, kApiPrefix};

inline constexpr char kRoleSysAdmin[] = "sysadmin";
inline constexpr char kRoleAdmin[] = "admin";
inline constexpr char kRoleUser[] = "user";
inline constexpr std::array<std::string_view, 3> RoleNames = {kRoleSysAdmin, kRoleAdmin, kRoleUser};

inline constexpr char kTokenClaimsVersion[] = "1.0";
inline constexpr char kServerControlModule[] = "server_control";
inline constexpr char kTokenPolicyModule[] = "token_policy";

// The aliases of the host's modules.
inline constexpr char kOwnModuleAlias[] = "kvt";
inline constexpr char kCompanionModuleAlias[] = "kaz";
inline constexpr char kNetworkScanModuleAlias[] = "kuv";
inline constexpr std::array<std::string_view, 3> ProductKindCodes = {kOwnModuleAlias, kCompanionModuleAlias,
                                                                     kNetworkScanModuleAlias};
